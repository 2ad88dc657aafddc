#!/usr/bin/python3
"""Throughput of the Python module and of Dask, for the figures in docs/python.md.

Usage: PYTHONPATH=build/tools/python scripts/measure-python-throughput.py [--jobs N] [--rounds R]
                                                                        [--render build/tools/gorlan-render]

The job: one note of 2 seconds (key 45, velocity 100) and no tail, written as a 32-bit float WAV,
in gorlan-render's batch format.
Prints the plug-in's load time apart from the render time, jobs per second on one thread and on
two (each thread with its renderer), and the time per job through a Dask LocalCluster of two
worker processes and of two threads in one process, and gorlan-render --batch on the same jobs with
one worker and with two (the whole run, its start and the plug-in's load included). The machine may
be shared: each figure is the best of R rounds, the cases taking turns.
"""
import argparse
import json
import os
import subprocess
import tempfile
import threading
import time

import gorlan
import gorlan.cluster

NOTE = [(0.0, 45, 100, 2.0)]


def job(folder, number):
    return {"midi": os.path.join(folder, "note.mid"), "max-tail": 0, "output": os.path.join(folder, f"{number}.wav")}


def run_on_threads(renderers, jobs):
    """Seconds to run the jobs, shared out among one thread per renderer."""
    def work(renderer, share):
        for one in share:
            renderer.run_job(one)

    threads = [threading.Thread(target=work, args=(renderer, jobs[index::len(renderers)]))
               for index, renderer in enumerate(renderers)]
    started = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - started


def run_on_dask(client, jobs):
    started = time.perf_counter()
    outcomes = gorlan.cluster.render_jobs(client, jobs)
    elapsed = time.perf_counter() - started
    failed = [outcome for outcome in outcomes if outcome["error"]]
    assert not failed, failed[0]["error"]
    return elapsed


def run_batch(render, folder, jobs, workers):
    """Seconds gorlan-render --batch --jobs WORKERS takes for the jobs, start to end."""
    batch = os.path.join(folder, "jobs.jsonl")
    with open(batch, "w") as file:
        file.writelines(json.dumps(one) + "\n" for one in jobs)
    started = time.perf_counter()
    subprocess.run([render, "--batch", batch, "--jobs", str(workers)], check=True, capture_output=True)
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--jobs", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--render", default="build/tools/gorlan-render")
    arguments = parser.parse_args()

    from dask.distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "note.mid"), "wb") as midi:
            midi.write(gorlan.notes_to_midi(NOTE))
        jobs = [job(folder, number) for number in range(arguments.jobs)]
        started = time.perf_counter()
        first = gorlan.Renderer()
        print(f"renderer made in {time.perf_counter() - started:.3f} s, of which loading the plug-in "
              f"{first.load_seconds:.3f} s")
        renderers = [first, gorlan.Renderer()]
        first.run_job(jobs[0])  # warm caches

        one, two, batch_one, batch_two = [], [], [], []
        for _ in range(arguments.rounds):
            one.append(run_on_threads(renderers[:1], jobs))
            two.append(run_on_threads(renderers, jobs))
            batch_one.append(run_batch(arguments.render, folder, jobs, 1))
            batch_two.append(run_batch(arguments.render, folder, jobs, 2))
        best_one, best_two, best_batch = min(one), min(two), min(batch_two)
        print(f"one thread:  {arguments.jobs / best_one:.1f} jobs/s ({best_one / arguments.jobs * 1000:.1f} ms a job)")
        print(f"two threads: {arguments.jobs / best_two:.1f} jobs/s, {best_one / best_two:.2f}x one thread")

        print(f"gorlan-render --batch --jobs 1: {arguments.jobs / min(batch_one):.1f} jobs/s, --jobs 2: "
              f"{arguments.jobs / best_batch:.1f} jobs/s (start and load included)")

        clusters = {"LocalCluster, 2 processes": dict(n_workers=2, threads_per_worker=1, processes=True),
                    "LocalCluster, 2 threads in 1 process": dict(n_workers=1, threads_per_worker=2, processes=False)}
        for name, options in clusters.items():
            with LocalCluster(dashboard_address=None, **options) as cluster, Client(cluster) as client:
                run_on_dask(client, jobs[:4])  # every worker loads its renderer
                best = min(run_on_dask(client, jobs) for _ in range(arguments.rounds))
            against_threads = (best - best_two) / arguments.jobs * 1000
            against_batch = (best - best_batch) / arguments.jobs * 1000
            print(f"{name}: {arguments.jobs / best:.1f} jobs/s, {against_threads:+.1f} ms a job against two "
                  f"threads in Python, {against_batch:+.1f} ms against gorlan-render --batch")


if __name__ == "__main__":
    main()
