#include "Lv2FolderScan.h"

#include <atomic>

namespace
{
std::atomic<int> scansSkipped { 0 };
} // namespace

// Linked with --wrap=lilv_world_load_all: every call JUCE makes to lilv's scan of the LV2 search
// path lands here. Loading nothing leaves the world as on a machine with no LV2 plug-in installed;
// JUCE then loads the LV2 vocabulary bundles it carries and, later, the bundle asked for.
extern "C" void __wrap_lilv_world_load_all (void* /* LilvWorld* */)
{
    ++scansSkipped;
}

namespace gorlan::hosting
{
bool Lv2FolderScan::isOff() noexcept
{
   #if GORLAN_LV2_FOLDER_SCAN_OFF
    return true;
   #else
    return false;
   #endif
}

int Lv2FolderScan::skipped() noexcept
{
    return scansSkipped.load();
}
} // namespace gorlan::hosting
