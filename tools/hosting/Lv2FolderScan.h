#pragma once

namespace gorlan::hosting
{
// JUCE's LV2 hosting loads every bundle in the folders LV2 hosts search (~/.lv2, /usr/lib/lv2,
// /usr/local/lib/lv2, fixed in JUCE whatever LV2_PATH says) as soon as a format object is made, and
// lilv keeps the first plug-in it finds for a URI: an installed copy of the plug-in then hides
// the bundle a tool names, which is ignored as a duplicate. A program linked with this module
// (target gorlan_lv2_named_bundles) scans no folder: lilv's scan of the search path is replaced,
// at link time, by one that loads nothing, so the only plug-ins it knows are the bundles it is
// given by path, whatever is installed. The LV2 vocabulary bundles JUCE carries still load.
struct Lv2FolderScan
{
    // True in a program linked with the module where the linker can route the calls (not on
    // macOS); how many scans it has skipped so far.
    static bool isOff() noexcept;
    static int skipped() noexcept;
};
} // namespace gorlan::hosting
