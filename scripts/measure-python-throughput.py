#!/usr/bin/python3
"""Throughput of the Python module and of Dask, for the figures in docs/performance.md.

Usage: PYTHONPATH=build/tools/python scripts/measure-python-throughput.py [--jobs N] [--rounds R]

The job: one note of 2 seconds (key 45, velocity 100) and no tail, written as a 32-bit float WAV.
Prints the plug-in's load time apart from the render time, jobs per second on one thread and on
two (each thread with its renderer), and the time per job through a Dask LocalCluster of two
worker processes and of two threads in one process. The machine may be shared: each figure is
the best of R rounds, the cases taking turns.
"""
import argparse
import os
import tempfile
import threading
import time

import gorlan
import gorlan.cluster

NOTE = [(0.0, 45, 100, 2.0)]


def job(folder, number):
    return {"notes": [list(note) for note in NOTE], "max_tail": 0, "output": os.path.join(folder, f"{number}.wav")}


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--jobs", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=3)
    arguments = parser.parse_args()

    from dask.distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory() as folder:
        jobs = [job(folder, number) for number in range(arguments.jobs)]
        started = time.perf_counter()
        first = gorlan.Renderer()
        print(f"plug-in loaded in {time.perf_counter() - started:.3f} s (renderer made, binary and first instance)")
        renderers = [first, gorlan.Renderer()]
        first.run_job(jobs[0])  # warm caches

        one, two = [], []
        for _ in range(arguments.rounds):
            one.append(run_on_threads(renderers[:1], jobs))
            two.append(run_on_threads(renderers, jobs))
        best_one, best_two = min(one), min(two)
        print(f"one thread:  {arguments.jobs / best_one:.1f} jobs/s ({best_one / arguments.jobs * 1000:.1f} ms a job)")
        print(f"two threads: {arguments.jobs / best_two:.1f} jobs/s, {best_one / best_two:.2f}x one thread")

        clusters = {"LocalCluster, 2 processes": dict(n_workers=2, threads_per_worker=1, processes=True),
                    "LocalCluster, 2 threads in 1 process": dict(n_workers=1, threads_per_worker=2, processes=False)}
        for name, options in clusters.items():
            with LocalCluster(dashboard_address=None, **options) as cluster, Client(cluster) as client:
                run_on_dask(client, jobs[:4])  # every worker loads its renderer
                best = min(run_on_dask(client, jobs) for _ in range(arguments.rounds))
            overhead = (best - best_two) / arguments.jobs * 1000
            print(f"{name}: {arguments.jobs / best:.1f} jobs/s, {overhead:+.1f} ms a job against two local threads")


if __name__ == "__main__":
    main()
