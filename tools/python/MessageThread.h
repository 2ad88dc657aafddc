#pragma once

#include <thread>

namespace gorlan::python
{
// JUCE's message thread for a process whose threads all belong to Python. Plug-ins are created,
// prepared and asked for their state through the message thread, which must be dispatching
// while any Python thread waits for it; Python's own main thread may be doing anything else.
class MessageThread
{
public:
    // Starts the thread the first time; later calls return at once.
    static void Start();

    // Stops dispatching and makes the calling thread the message thread, so that whatever is
    // still destroyed as the interpreter exits runs there without waiting for a stopped loop.
    static void HandOverToCaller();

private:
    MessageThread() = default;
    static MessageThread& Instance();
    void Run();

    std::thread Thread;
    bool Running = false;
};
} // namespace gorlan::python
