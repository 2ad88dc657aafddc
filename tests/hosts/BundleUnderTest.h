#pragma once

#include <cstdlib>
#include <string>

// The bundle a hosts test loads: GORLAN_<FORMAT>_BUNDLE from the environment when set (an
// installed or unpacked package's copy), else the one this build made (empty when not built).
inline std::string BundleUnderTest (const std::string& format, const char* built)
{
    const auto* installed = std::getenv (("GORLAN_" + format + "_BUNDLE").c_str());
    return installed != nullptr ? installed : built;
}
