#pragma once

namespace gorlan::python
{
// A thread that dispatches JUCE's messages for the life of the process. A hosted plug-in answers
// some calls (deleting an instance from another thread than the one that made the first) only
// through the host's message loop, which the renderers never run and Python's threads cannot
// serve; without it such a call waits for ever.
class MessageLoop
{
public:
    // Starts the thread the first time; later calls do nothing.
    static void Start();
};
} // namespace gorlan::python
