#!/usr/bin/env bash
# Throughput of gorlan-render --batch: scripts/measure-render-throughput.sh [JOBS] [ROUNDS]
# (defaults 40 and 5). Each job plays one note for 2 seconds (--max-tail 0, so 2 s of audio)
# through the built VST3. The runs with one and two workers alternate, ROUNDS times, and the best
# of each counts, since the machine may be shared. Prints the jobs a second per core, the plug-in's
# load time apart, the cost of a job that renders nothing (a fresh instance, prepared and warmed
# up), and what two workers give against one. GORLAN_BUILD_DIR picks the build (default: build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${GORLAN_BUILD_DIR:-$root/build}/tools/gorlan-render"
jobs="${1:-40}"
rounds="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -x "$render" ] || { echo "measure-render-throughput: build gorlan-render first ($render)" >&2; exit 1; }

# A type 0 file at 120 beats a minute, 480 ticks a beat: A3 held for four beats, and one with no note.
/usr/bin/python3 - "$work" <<'EOF'
import struct, sys
def smf(events):
    track = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track
open(sys.argv[1] + "/note.mid", "wb").write(smf([b"\x00\x90\x39\x64", b"\x8f\x00\x80\x39\x00"]))
open(sys.argv[1] + "/empty.mid", "wb").write(smf([]))
EOF

write_jobs() { # NAME COUNT MIDI [EXTRA]
  for ((i = 0; i < $2; i++)); do
    echo "{\"midi\": \"$3\", \"output\": \"out/$1-$i.wav\", \"max-tail\": 0, \"seed\": $i${4:-}}"
  done > "$work/$1.jsonl"
}
mkdir -p "$work/out"
write_jobs notes "$jobs" note.mid
write_jobs one 1 note.mid
write_jobs empty "$jobs" empty.mid ', "allow-silence": true'

seconds() { # WORKERS NAME: wall time of the batch, in seconds
  local start end
  rm -f "$work"/out/*
  start=$(date +%s.%N)
  "$render" --batch "$work/$2.jsonl" --jobs "$1" >/dev/null
  end=$(date +%s.%N)
  awk "BEGIN { print $end - $start }"
}

best() { sort -g | head -1; }

one=() two=() single=() empty=()
for ((round = 0; round < rounds; round++)); do
  one+=("$(seconds 1 notes)")
  two+=("$(seconds 2 notes)")
  single+=("$(seconds 1 one)")
  empty+=("$(seconds 1 empty)")
done

t1=$(printf '%s\n' "${one[@]}" | best)
t2=$(printf '%s\n' "${two[@]}" | best)
ts=$(printf '%s\n' "${single[@]}" | best)
te=$(printf '%s\n' "${empty[@]}" | best)

/usr/bin/python3 - "$jobs" "$t1" "$t2" "$ts" "$te" "$rounds" <<'EOF'
import sys
jobs, t1, t2, single, empty, rounds = int(sys.argv[1]), *map(float, sys.argv[2:6]), int(sys.argv[6])
per_job = t1 / jobs
load = max(0.0, single - per_job)
print(f"{jobs} jobs of a 2 s note, best of {rounds} rounds")
print(f"  one worker:  {t1:6.2f} s, {jobs / t1:5.1f} jobs/s per core ({per_job * 1000:.0f} ms a job)")
print(f"  two workers: {t2:6.2f} s, {jobs / t2:5.1f} jobs/s, {t1 / t2:.2f}x one worker")
print(f"  start and plug-in load (one job's run less a job): {load * 1000:.0f} ms")
print(f"  a job that renders nothing (fresh instance, prepared, warmed up): {(empty - load) / jobs * 1000:.1f} ms")
EOF
