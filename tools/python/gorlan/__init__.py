"""Gorlan from Python: render the synthesizer's sounds into numpy arrays.

    import gorlan
    renderer = gorlan.Renderer()
    audio = renderer.render(notes=[(0.0, 45, 100, 0.5)], settings={"cutoff": "2 kHz"})

Renderer keeps one plug-in loaded; see its render() for the inputs and settings. gorlan.cluster
maps batch jobs over a Dask cluster.
"""
import atexit

from . import _gorlan
from ._gorlan import RenderError
from .default_plugin import default_plugin
from .notes import notes_to_midi
from .renderer import Parameter, Renderer

RenderError.__module__ = __name__
RenderError.__doc__ = ("A render gorlan-render would refuse or that failed; the message is the one "
                       "gorlan-render prints.")

# Plug-ins still alive as the interpreter exits are destroyed without the message thread.
atexit.register(_gorlan.hand_over_message_thread)

__all__ = ["Parameter", "RenderError", "Renderer", "default_plugin", "notes_to_midi"]
