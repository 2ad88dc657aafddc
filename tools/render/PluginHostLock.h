#pragma once

#include <mutex>

namespace gorlan::render
{
// JUCE's plug-in hosting expects plug-ins to be loaded, instantiated, prepared, configured and
// deleted on its message thread, and guards its process-wide parts (the VST3 module cache, the
// LV2 worlds' libraries, its singletons) by that rule alone; asked from another thread, it posts
// the work to a message loop that a renderer does not run. Renders may go on several threads at
// once, so each of those steps holds this lock and makes its thread the message thread while it
// runs. Processing blocks and moving parameters need neither and run in parallel.
class PluginHostLock
{
public:
    PluginHostLock();

private:
    std::unique_lock<std::recursive_mutex> Lock;
};
} // namespace gorlan::render
