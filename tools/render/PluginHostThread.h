#pragma once

#include <functional>
#include <optional>

namespace gorlan::render
{
// JUCE's plug-in hosting wants plug-ins loaded, instantiated, prepared, configured and deleted on
// its message thread, and so does the copy of JUCE inside each plug-in: deleting a VST3 instance
// waits for the plug-in's message thread unless it runs there, and a renderer runs no message
// loop. So all of that happens on one thread of the process, this one, which is the message
// thread of both; the callers wait for it. Processing blocks and moving parameters run on the
// callers' threads, in parallel.
class PluginHostThread
{
public:
    // Runs the work there and waits; an exception it throws is thrown here. Work run from the
    // thread itself runs at once.
    static void Run (const std::function<void()>& work);

    // Queues the work there without waiting for it: it must not throw.
    static void Post (std::function<void()> work);

    template <typename Work>
    static auto Result (Work&& work)
    {
        std::optional<decltype (work())> result;
        Run ([&] { result.emplace (work()); });
        return std::move (*result);
    }
};
} // namespace gorlan::render
