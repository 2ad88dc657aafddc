"""The renderer: one loaded Gorlan plug-in that turns notes into numpy arrays."""
import json
import numbers
import os
from typing import NamedTuple

from . import _gorlan
from .default_plugin import default_plugin
from .notes import notes_to_midi


class Parameter(NamedTuple):
    """One of the plug-in's parameters: its identifier (as --set takes it), its name, its default
    host value from 0 to 1 and the text the plug-in shows for that default."""
    identifier: str
    name: str
    default: float
    text: str


def _setting_text(identifier, value):
    """A setting as gorlan-render's --set takes it: a number is the host value, a string the
    value as the parameter shows it."""
    if isinstance(value, str):
        return value
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return repr(float(value))
    raise ValueError(f"setting '{identifier}': {value!r} is neither a host value from 0 to 1 "
                     "nor a text such as \"2 kHz\"")


def _settings(settings):
    if settings is None:
        return []
    if not hasattr(settings, "items"):
        raise ValueError("settings must map parameter identifiers to values, e.g. {\"cutoff\": \"2 kHz\"}")
    return [(str(identifier), _setting_text(identifier, value)) for identifier, value in settings.items()]


def _path(value, what):
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise ValueError(f"{what} must be a path, not {type(value).__name__}")
    return os.fsdecode(value)


class Renderer:
    """One Gorlan plug-in, loaded once, rendering as gorlan-render does.

    plugin: a VST3 or LV2 bundle; by default the Gorlan VST3 gorlan-render would host (the one
    built beside this package, else the installed one). sample_rate and block_size are fixed for
    the renderer's life, as --rate and --block are for one command.

    Renders of one renderer take turns; renderers in different threads render at the same time,
    with the interpreter's lock released.
    """

    def __init__(self, plugin=None, sample_rate=48000, block_size=512):
        self.plugin = default_plugin() if plugin is None else _path(plugin, "plugin")
        self.sample_rate = sample_rate
        self.block_size = block_size
        self._native = _gorlan.Renderer(self.plugin, float(sample_rate), int(block_size))

    @property
    def parameters(self):
        """The plug-in's parameters in its own order, as a list of Parameter."""
        return [Parameter(*parameter) for parameter in self._native.parameters()]

    def render(self, midi=None, *, midi_bytes=None, notes=None, settings=None, max_tail=30.0,
               allow_silence=False):
        """Plays one input through the plug-in and returns the audio: a numpy float32 array
        shaped (channels, frames), the very samples gorlan-render writes with --bits 32.

        The input is one of: midi, the path of a Standard MIDI File; midi_bytes, such a file's
        bytes; notes, a list of (time, key, velocity, length) with times and lengths in seconds,
        keys 0 to 127 and velocities 1 to 127; none of them plays the demo phrase.

        settings: {identifier: value}, a value being the host value from 0 to 1 or the text the
        parameter shows ("2 kHz", "Fat Moog"), as --set takes it; every render starts from the
        plug-in's defaults. max_tail: the longest release tail in seconds after the last event.
        allow_silence: return a silent render instead of raising RenderError.

        Raises ValueError for arguments of the wrong kind and RenderError, with gorlan-render's
        message, for anything it would refuse.
        """
        if sum(source is not None for source in (midi, midi_bytes, notes)) > 1:
            raise ValueError("give one of midi, midi_bytes and notes")
        request = _gorlan.RenderRequest()
        if midi is not None:
            request.midi_file = _path(midi, "midi")
        elif midi_bytes is not None:
            request.midi_bytes = bytes(midi_bytes)
        elif notes is not None:
            request.midi_bytes = notes_to_midi(notes)
        request.settings = _settings(settings)
        request.max_tail = float(max_tail)
        request.allow_silence = bool(allow_silence)
        return self._native.render(request)
