/*
 * Finds the Gorlan.vst3 bundle to host by checking the copy under the executable's own prefix,
 * then the user and system VST3 folders, in that order.
 */
#include "InstalledPlugin.h"

namespace gorlan::install
{
juce::String installedPlugin()
{
    const auto bindir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // Only the first candidate depends on where the running program lives; the macro's text is
    // pasted in before the bundle name at compile time.
    const juce::File candidates[] = { bindir.getChildFile (GORLAN_VST3_FROM_BINDIR "/Gorlan.vst3"),
                                      juce::File ("~/.vst3/Gorlan.vst3"),
                                      juce::File ("/usr/local/lib/vst3/Gorlan.vst3"),
                                      juce::File ("/usr/lib/vst3/Gorlan.vst3") };

    // A VST3 bundle is a folder, so a plain file with that name is passed over.
    for (const auto& candidate : candidates)
        if (candidate.isDirectory())
            return candidate.getFullPathName();

    return candidates[0].getFullPathName();
}
} // namespace gorlan::install
