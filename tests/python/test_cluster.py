"""gorlan.cluster on a LocalCluster of two worker processes: every job as its serial render,
written as gorlan-render writes it, a broken job reported while the others run."""
import json

import numpy as np
import pytest
from dask.distributed import Client, LocalCluster

import gorlan
import gorlan.cluster
from conftest import command_line_error, read_wav, run_command_line, write_midi

KEYS = [33, 38, 40, 45, 48, 52]
WAVEFORMS = ["Saw1", "Square", "Tri", "Sine2"]


def short_jobs(folder, count=24):
    """Jobs of a quarter-second note each, in gorlan-render's batch format, over keys, waveforms,
    cutoffs and seeds."""
    jobs = []
    for number in range(count):
        midi = write_midi(folder / f"key{KEYS[number % 6]}.mid", [(0.0, KEYS[number % 6], 100, 0.25)])
        jobs.append({"midi": midi.name, "output": f"job{number}.wav", "seed": number, "max-tail": 0.25,
                     "set": {"waveform": WAVEFORMS[number % 4], "cutoff": round(0.2 + number / 40, 3)}})
    return jobs


def serial_render(renderer, folder, job):
    return renderer.render(folder / job["midi"], settings=job["set"], seed=job["seed"], max_tail=job["max-tail"])


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        yield client


def test_every_job_equals_its_serial_render(client, renderer, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    jobs = short_jobs(tmp_path)
    jobs.insert(5, {"midi": "key33.mid", "output": "broken.wav", "set": {"cutoff": 7}})
    outcomes = gorlan.cluster.render_jobs(client, jobs, index="index.jsonl")

    assert [outcome["job"] for outcome in outcomes] == list(range(1, len(jobs) + 1))
    broken = outcomes.pop(5)
    jobs.pop(5)
    assert broken["error"] == command_line_error("key33.mid", "--set", "cutoff=7", "-o", "x.wav")
    assert not (tmp_path / "broken.wav").exists()
    for job, outcome in zip(jobs, outcomes):
        assert outcome["error"] is None and outcome["output"] == str(tmp_path / job["output"])
        serial = serial_render(renderer, tmp_path, job)
        np.testing.assert_array_equal(read_wav(outcome["output"]), serial)
        assert outcome["frames"] == serial.shape[1]
        assert outcome["peak"] == pytest.approx(float(np.abs(serial).max()))
    index = [json.loads(line) for line in (tmp_path / "index.jsonl").read_text().splitlines()]
    assert [line["error"] is not None for line in index] == [number == 5 for number in range(len(index))]


def test_written_files_have_the_command_line_bytes(client, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    job = short_jobs(tmp_path, 8)[7]
    arguments = sum((["--set", f"{key}={value}"] for key, value in job["set"].items()), [])
    result = run_command_line(job["midi"], *arguments, "--seed", job["seed"], "--max-tail", job["max-tail"],
                              "-o", "command-line.wav")
    assert result.returncode == 0, result.stderr
    [outcome] = gorlan.cluster.render_jobs(client, [job])
    assert outcome["error"] is None
    assert (tmp_path / job["output"]).read_bytes() == (tmp_path / "command-line.wav").read_bytes()


def test_arrays_come_back_instead_of_files(client, renderer, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    jobs = short_jobs(tmp_path, 4)
    jobs[3]["rate"] = "44100"
    renderers = [renderer] * 3 + [gorlan.Renderer(sample_rate=44100)]
    for job, outcome, serial in zip(jobs, gorlan.cluster.render_jobs(client, jobs, arrays=True), renderers):
        assert not (tmp_path / job["output"]).exists()
        assert outcome["error"] is None
        np.testing.assert_array_equal(outcome["audio"], serial_render(serial, tmp_path, job))
