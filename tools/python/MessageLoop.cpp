#include "MessageLoop.h"

#include <juce_events/juce_events.h>
#include <mutex>
#include <thread>

namespace juce::detail
{
// JUCE's own, as its plug-in wrappers declare it: one pending message dispatched, without waiting
// for one when returnIfNoPendingMessages is set. Its public dispatch loop waits in the system's
// poll while holding the lock that plug-ins take to register their event handlers, which would
// hold up every instance made meanwhile by up to two seconds.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace gorlan::python
{
void MessageLoop::Start()
{
    static std::once_flag started;
    std::call_once (started, []
    {
        // Detached and never stopped: renderers may be deleted as the interpreter exits.
        std::thread ([]
        {
            for (;;)
                if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }).detach();
    });
}
} // namespace gorlan::python
