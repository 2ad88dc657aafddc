#!/usr/bin/env bash
# Throughput of gorlan-render --batch: scripts/measure-render-throughput.sh [JOBS] [ROUNDS]
# (defaults 40 and 5). Each job plays one note for 2 seconds (--max-tail 0, so 2 s of audio)
# through the built VST3. The runs with one and two workers alternate, ROUNDS times, and the best
# of each counts, since the machine may be shared. Prints the jobs a second per core, the plug-in's
# load time apart (as the batch's summary gives it), the cost of a job that renders nothing (a
# fresh instance, prepared and warmed up), what two workers give against one, and the CPU time each
# run took (equal CPU times with a speed-up short of 2x mean the cores were busy with something
# else). GORLAN_BUILD_DIR picks the build (default: build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${GORLAN_BUILD_DIR:-$root/build}/tools/gorlan-render"
[ -x "$render" ] || { echo "measure-render-throughput: build gorlan-render first ($render)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$render" "$work" "${1:-40}" "${2:-5}" <<'EOF'
import os, re, resource, struct, subprocess, sys, time

render, work, jobs, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

# Type 0 files at 120 beats a minute, 480 ticks a beat: A3 held for four beats, and one with no note.
def smf(events):
    track = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track

open(f"{work}/note.mid", "wb").write(smf([b"\x00\x90\x39\x64", b"\x8f\x00\x80\x39\x00"]))
open(f"{work}/empty.mid", "wb").write(smf([]))
os.mkdir(f"{work}/out")

def write_jobs(name, count, midi, extra=""):
    with open(f"{work}/{name}.jsonl", "w") as lines:
        for i in range(count):
            lines.write(f'{{"midi": "{midi}", "output": "out/{name}-{i}.wav", "max-tail": 0, "seed": {i}{extra}}}\n')

write_jobs("notes", jobs, "note.mid")
write_jobs("one", 1, "note.mid")
write_jobs("empty", jobs, "empty.mid", ', "allow-silence": true')

def run(workers, name):
    """Wall and CPU seconds of one batch, and the plug-in's load time it reports."""
    for old in os.listdir(f"{work}/out"):
        os.remove(f"{work}/out/{old}")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    summary = subprocess.run([render, "--batch", f"{work}/{name}.jsonl", "--jobs", str(workers)], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    load = float(re.search(r"loaded in ([0-9.]+) ms", summary).group(1)) / 1000.0
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), load

best = {}
for _ in range(rounds):
    for key, workers, name in (("one", 1, "notes"), ("two", 2, "notes"), ("single", 1, "one"), ("empty", 1, "empty")):
        best[key] = min(best.get(key, (float("inf"), 0.0, 0.0)), run(workers, name))

(t1, cpu1, load), (t2, cpu2, _) = best["one"], best["two"]
per_job = t1 / jobs
print(f"{jobs} jobs of a 2 s note, best of {rounds} rounds")
print(f"  one worker:  {t1:6.2f} s ({cpu1:5.2f} s CPU), {jobs / t1:5.1f} jobs/s per core ({per_job * 1000:.0f} ms a job)")
print(f"  two workers: {t2:6.2f} s ({cpu2:5.2f} s CPU), {jobs / t2:5.1f} jobs/s, {t1 / t2:.2f}x one worker")
print(f"  plug-in load (with its first instance), once per worker: {load * 1000:.1f} ms")
print(f"  one job alone, the process's start and the load included: {best['single'][0] * 1000:.0f} ms")
print(f"  a job that renders nothing (fresh instance, prepared, warmed up): {best['empty'][0] / jobs * 1000:.1f} ms")
EOF
