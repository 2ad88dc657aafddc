"""Gorlan from Python: render the synthesizer's sounds into numpy arrays.

    import gorlan
    renderer = gorlan.Renderer()
    audio = renderer.render(notes=[(0.0, 45, 100, 0.5)], settings={"cutoff": "2 kHz"})

Renderer keeps one plug-in loaded; its render() takes the inputs, settings, automation and seed
gorlan-render takes. gorlan.cluster maps batch jobs over a Dask cluster.
"""
from ._gorlan import RenderError
from .default_plugin import default_plugin
from .renderer import Parameter, Renderer, notes_to_midi

RenderError.__module__ = __name__
RenderError.__doc__ = "What gorlan-render would refuse, or a render that failed; the message is gorlan-render's."

__all__ = ["Parameter", "RenderError", "Renderer", "default_plugin", "notes_to_midi"]
