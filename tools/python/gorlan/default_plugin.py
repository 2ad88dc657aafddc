"""Which Gorlan VST3 a renderer hosts when none is named, as gorlan-render chooses."""
import os


def _candidates():
    # The build tree's package knows the VST3 built beside it; an installed one has no such file.
    try:
        from ._built_plugin import BUILT_VST3
        yield BUILT_VST3
    except ImportError:
        pass
    # Installed, the package sits in <prefix>/lib/python3*/dist-packages/gorlan, the VST3 in
    # <prefix>/lib/vst3.
    lib = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    yield os.path.join(lib, "vst3", "Gorlan.vst3")
    # Else the folders VST3 hosts search, where a user-level install puts it.
    yield os.path.expanduser("~/.vst3/Gorlan.vst3")
    yield "/usr/local/lib/vst3/Gorlan.vst3"
    yield "/usr/lib/vst3/Gorlan.vst3"


def default_plugin():
    """The first Gorlan.vst3 found, or the first place looked when there is none (so that the
    error names it)."""
    candidates = list(_candidates())
    return next((path for path in candidates if os.path.isdir(path)), candidates[0])
