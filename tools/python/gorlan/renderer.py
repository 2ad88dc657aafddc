"""The renderer: one loaded Gorlan plug-in that turns notes into numpy arrays."""
import json
import numbers
import os
from typing import NamedTuple

from . import _gorlan
from .default_plugin import default_plugin

# The ranges gorlan-render's --rate, --block, --max-tail and --seed take.
RATES = (8000, 384000)
BLOCK_SIZES = (1, 65536)
LONGEST_TAIL = 600.0
LARGEST_SEED = 2**63 - 1


class Parameter(NamedTuple):
    """One of the plug-in's parameters: its identifier (as settings name it), its name, its
    default host value from 0 to 1 and the text the plug-in shows for that default."""
    identifier: str
    name: str
    default: float
    text: str


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _is_whole(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _whole_in_range(name, value, lowest, highest):
    if not _is_whole(value) or not lowest <= value <= highest:
        raise ValueError(f"{name} must be a whole number from {lowest} to {highest}, not {value!r}")
    return int(value)


def _path(value, what):
    """A path as the system's bytes."""
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise ValueError(f"{what} must be a path, not {type(value).__name__}")
    return os.fsencode(value)


def _setting_text(identifier, value):
    """A setting as gorlan-render's --set takes it: a number is the host value, a string the
    value as the parameter shows it."""
    if isinstance(value, str):
        return value
    if _is_number(value):
        return repr(float(value))
    raise ValueError(f"setting '{identifier}': {value!r} is neither a host value from 0 to 1 "
                     "nor a text such as \"2 kHz\"")


def _settings(settings):
    if settings is None:
        return []
    if not hasattr(settings, "items"):
        raise ValueError("settings must map parameter identifiers to values, e.g. {\"cutoff\": \"2 kHz\"}")
    return [(str(identifier), _setting_text(identifier, value)) for identifier, value in settings.items()]


def _note(index, note):
    try:
        time, key, velocity, length = note
    except (TypeError, ValueError):
        raise ValueError(f"note {index}: {note!r} is not (time, key, velocity, length)") from None
    if not (_is_number(time) and _is_whole(key) and _is_whole(velocity) and _is_number(length)):
        raise ValueError(f"note {index}: {note!r} is not (seconds, whole key, whole velocity, seconds)")
    return float(time), int(key), int(velocity), float(length)


def _notes(notes):
    return [_note(index, note) for index, note in enumerate(notes)]


def notes_to_midi(notes):
    """The notes, (time, key, velocity, length) as render() takes them, as the bytes of a type 0
    Standard MIDI File: what a batch job's "midi" file can hold. Raises RenderError for a note
    out of range, as render() does."""
    return _gorlan.notes_to_midi(_notes(notes))


def _job_text(job):
    if not hasattr(job, "items"):
        raise ValueError("a job is a dict in gorlan-render's batch format, e.g. {\"midi\": \"a.mid\", \"output\": \"a.wav\"}")
    return json.dumps(job)


def _add_input(arguments, midi, midi_bytes, notes):
    if sum(source is not None for source in (midi, midi_bytes, notes)) > 1:
        raise ValueError("give one of midi, midi_bytes and notes")
    if midi is not None:
        arguments.midi_file = _path(midi, "midi")
    elif midi_bytes is not None:
        arguments.midi_bytes = bytes(midi_bytes)
    elif notes is not None:
        arguments.notes = _notes(notes)


def _add_automation(arguments, automation):
    if automation is None:
        return
    if hasattr(automation, "items"):
        arguments.automation_json = json.dumps(automation)
    else:
        arguments.automation_file = _path(automation, "automation")


def _seed(seed):
    if seed is None:
        return None
    return _whole_in_range("seed", seed, 0, LARGEST_SEED)


def _max_tail(max_tail):
    if not _is_number(max_tail) or not 0 <= max_tail <= LONGEST_TAIL:
        raise ValueError(f"max_tail must be a number of seconds from 0 to {LONGEST_TAIL:g}, not {max_tail!r}")
    return float(max_tail)


class Renderer:
    """One Gorlan plug-in, loaded once, rendering as gorlan-render does.

    plugin: a VST3 or LV2 bundle; by default the Gorlan VST3 gorlan-render would host (the one
    built beside this package, else the installed one: default_plugin()). sample_rate (8000 to
    384000 Hz) and block_size (1 to 65536) are fixed for the renderer's life, as --rate and
    --block are for one command.

    Every render starts from a fresh instance of the plug-in at its defaults, so it gives the
    same samples whatever was rendered before. Renders of one renderer take turns; renderers in
    different threads render at the same time, the interpreter's lock released meanwhile.

    Raises RenderError, with gorlan-render's message, when the plug-in does not load.
    """

    def __init__(self, plugin=None, sample_rate=48000, block_size=512):
        self.plugin = os.fsdecode(default_plugin() if plugin is None else _path(plugin, "plugin"))
        self.sample_rate = _whole_in_range("sample_rate", sample_rate, *RATES)
        self.block_size = _whole_in_range("block_size", block_size, *BLOCK_SIZES)
        self._native = _gorlan.Renderer(os.fsencode(self.plugin), float(self.sample_rate), self.block_size)

    @property
    def load_seconds(self):
        """Seconds the plug-in's binary and first instance took to load."""
        return self._native.load_seconds

    @property
    def parameters(self):
        """The plug-in's parameters in its own order, as a list of Parameter."""
        return [Parameter(*parameter) for parameter in self._native.parameters()]

    def render(self, midi=None, *, midi_bytes=None, notes=None, settings=None, automation=None, state=None,
               seed=0, max_tail=30.0, allow_silence=False):
        """Plays one input through the plug-in and returns the audio: a numpy float32 array
        shaped (channels, frames), the very samples gorlan-render writes with --bits 32 for the
        same input and options.

        The input is one of: midi, the path of a Standard MIDI File; midi_bytes, such a file's
        bytes; notes, a list of (time, key, velocity, length), times and lengths in seconds, keys
        0 to 127, velocities 1 to 127; none of them plays the demo phrase.

        settings: {identifier: value}, each value a host value from 0 to 1 or the text the
        parameter shows ("2 kHz", "Fat Moog"), as --set takes it.
        automation: parameters moving over time, as a dict in --automation's JSON format
        ({"cutoff": [[0, 0.1], [2, "2 kHz"]]}) or the path of such a file.
        state: the path of a saved state to start from, as --state takes it.
        seed: the voices' start phases, 0 to 2**63-1 (--seed); None for random ones, as in a host.
        max_tail: the longest release tail after the last event, 0 to 600 seconds.
        allow_silence: return a silent render instead of raising RenderError.

        Raises ValueError for arguments of the wrong kind or range, and RenderError, with
        gorlan-render's message, for anything it would refuse or that fails.
        """
        arguments = _gorlan.JobArguments()
        _add_input(arguments, midi, midi_bytes, notes)
        arguments.settings = _settings(settings)
        _add_automation(arguments, automation)
        if state is not None:
            arguments.state_file = _path(state, "state")
        arguments.seed = _seed(seed)
        arguments.max_tail = _max_tail(max_tail)
        arguments.allow_silence = bool(allow_silence)
        return self._native.render(arguments)

    def run_job(self, job, folder=None):
        """Renders one job of gorlan-render's batch format (a dict, as json.loads reads one line of
        a --batch file) and writes its outputs as gorlan-render --batch does: the same bytes,
        temporary files renamed into place once complete, nothing written when it fails.
        Relative names are taken from folder (by default the working folder). The job's "rate"
        and "block" must be the renderer's.

        Returns {"output": the WAV's path, "frames": its length, "peak": its peak level,
        "warning": None or what gorlan-render would warn of}; raises RenderError with the
        message gorlan-render gives for the job.
        """
        return self._native.run_job(_job_text(job), os.fsencode(folder if folder is not None else os.getcwd()))

    def render_job(self, job, folder=None):
        """As run_job, but returns the render as render() does instead of writing any file."""
        return self._native.render_job(_job_text(job), os.fsencode(folder if folder is not None else os.getcwd()))
