"""Batch jobs on a Dask cluster: every worker keeps its renderer loaded and renders job after job.

    from dask.distributed import Client, LocalCluster
    import gorlan.cluster

    with LocalCluster(n_workers=2, threads_per_worker=1) as cluster, Client(cluster) as client:
        outcomes = gorlan.cluster.render_jobs(client, jobs, index="index.jsonl")

The jobs are dicts in gorlan-render's batch format (one line of a --batch file, as json.loads
reads it). Their files are read and written by the workers, so on several machines they must be
paths every worker reaches (a shared folder); relative names are taken from the folder the client
runs in.
"""
import json
import os
import secrets
import threading

from . import _gorlan
from .renderer import Renderer

# Renderers of this worker thread, by plug-in, rate and block size, each loaded by its first job.
_renderers = threading.local()


def worker_renderer(plugin, sample_rate, block_size):
    """The renderer this worker thread keeps for the plug-in, rate and block size."""
    cache = _renderers.__dict__.setdefault("cache", {})
    key = (plugin, sample_rate, block_size)
    if key not in cache:
        cache[key] = Renderer(plugin, sample_rate, block_size)
    return cache[key]


def _render_job(number, job, folder, plugin, arrays):
    """Runs on a worker: one job's outcome, a failure as its message instead of an exception."""
    outcome = {"job": number, "output": None, "frames": None, "peak": None, "error": None}
    try:
        # The rate and block size as gorlan-render reads them ("rate": "44100" too).
        rate, block = _gorlan.batch_job_rate_and_block(json.dumps(job), os.fsencode(folder))
        renderer = worker_renderer(plugin, int(rate), block)
        if arrays:
            audio = renderer.render_job(job, folder)
            outcome.update(frames=audio.shape[1], peak=float(abs(audio).max(initial=0.0)), audio=audio)
        else:
            outcome.update(renderer.run_job(job, folder))
    except Exception as error:  # reported in the outcome: the other jobs go on
        outcome["error"] = str(error)
    return outcome


def write_index(path, outcomes):
    """The outcomes as JSON lines (job, output, frames, peak, error, warning), written to a
    temporary file beside PATH and moved into place when complete. Refuses to replace anything
    but a regular file."""
    if os.path.lexists(path) and not os.path.isfile(path):
        raise ValueError(f"cannot write the index '{path}': it is there and is not a regular file")
    target = os.path.realpath(path)
    folder, name = os.path.split(target)
    temporary = os.path.join(folder, f".{name}.{secrets.token_hex(4)}")
    with open(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666), "w") as file:
        try:
            for outcome in outcomes:
                file.write(json.dumps({key: value for key, value in outcome.items() if key != "audio"}) + "\n")
            file.close()
            os.replace(temporary, target)
        except BaseException:
            os.unlink(temporary)
            raise


def render_jobs(client, jobs, *, plugin=None, index=None, arrays=False):
    """Renders the jobs on the client's cluster and returns one outcome per job, in job order: a
    dict with job (its number from 1, as a batch file's line), output, frames, peak, warning and
    error (None, or gorlan-render's message for a job that failed; the other jobs still run).

    Every worker thread loads one renderer per plug-in, rate and block size and keeps it for the
    jobs that follow. plugin: the bundle every worker hosts (by default the one gorlan.Renderer
    finds on that worker). index: a path to write the outcomes to as JSON lines. arrays: instead
    of writing the jobs' outputs, return each render as the outcome's "audio" (channels, frames).
    """
    folder = os.getcwd()
    futures = [client.submit(_render_job, number, dict(job), folder, plugin, arrays, pure=False)
               for number, job in enumerate(jobs, start=1)]
    outcomes = client.gather(futures)
    if index is not None:
        write_index(index, outcomes)
    return outcomes
