"""gorlan.cluster on a LocalCluster of two worker processes: every job as its serial render,
written as gorlan-render writes it, a broken job reported while the others run."""
import json

import numpy as np
import pytest
from dask.distributed import Client, LocalCluster

import gorlan.cluster
from conftest import read_wav, run_command_line, write_midi

KEYS = [33, 38, 40, 45, 48, 52]
WAVEFORMS = ["Saw1", "Square", "Tri", "Sine2"]


def short_jobs(folder):
    """24 jobs of a quarter-second note each, over keys, waveforms, cutoffs and seeds."""
    jobs = []
    for number in range(24):
        jobs.append({"notes": [[0.0, KEYS[number % 6], 100, 0.25]],
                     "set": {"waveform": WAVEFORMS[number % 4], "cutoff": round(0.2 + number / 40, 3)},
                     "seed": number, "max_tail": 0.25, "output": str(folder / f"job{number}.wav")})
    return jobs


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        yield client


def test_every_job_equals_its_serial_render(client, renderer, tmp_path):
    jobs = short_jobs(tmp_path)
    jobs.insert(5, {"notes": [[0.0, 45, 100, 0.25]], "set": {"cutoff": 7}, "output": str(tmp_path / "broken.wav")})
    outcomes = gorlan.cluster.render_jobs(client, jobs, index=tmp_path / "index.jsonl")

    assert [outcome["job"] for outcome in outcomes] == list(range(1, len(jobs) + 1))
    broken = outcomes.pop(5)
    jobs.pop(5)
    assert "cutoff" in broken["error"] and not (tmp_path / "broken.wav").exists()
    for job, outcome in zip(jobs, outcomes):
        assert outcome["error"] is None
        written = read_wav(job["output"])
        serial = renderer.render(notes=job["notes"], settings=job["set"], seed=job["seed"], max_tail=job["max_tail"])
        np.testing.assert_array_equal(written, serial)
        assert outcome["frames"] == serial.shape[1]
        assert outcome["peak"] == pytest.approx(float(np.abs(serial).max()))
    index = [json.loads(line) for line in (tmp_path / "index.jsonl").read_text().splitlines()]
    assert [line["error"] is not None for line in index] == [n == 5 for n in range(len(index))]


def test_written_files_have_the_command_line_bytes(client, tmp_path):
    job = short_jobs(tmp_path)[7]
    midi = write_midi(tmp_path / "job.mid", [tuple(note) for note in job["notes"]])
    arguments = sum((["--set", f"{key}={value}"] for key, value in job["set"].items()), [])
    expected = tmp_path / "command-line.wav"
    result = run_command_line(midi, *arguments, "--seed", job["seed"], "--max-tail", job["max_tail"], "-o", expected)
    assert result.returncode == 0, result.stderr
    gorlan.cluster.render_jobs(client, [job])
    assert open(job["output"], "rb").read() == expected.read_bytes()


def test_arrays_come_back_instead_of_files(client, renderer, tmp_path):
    jobs = short_jobs(tmp_path)[:4]
    outcomes = gorlan.cluster.render_jobs(client, jobs, arrays=True)
    for job, outcome in zip(jobs, outcomes):
        assert not (tmp_path / job["output"]).exists()
        np.testing.assert_array_equal(outcome["audio"], renderer.render(
            notes=job["notes"], settings=job["set"], seed=job["seed"], max_tail=job["max_tail"]))
