#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::install
{
// The VST3 an installed gorlan-render hosts by default: the one installed under its own prefix,
// else the first in the folders VST3 hosts search (~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3),
// which is where a user-level install puts it. The first when none exists, so the error names it.
juce::String installedPlugin();
} // namespace gorlan::install
