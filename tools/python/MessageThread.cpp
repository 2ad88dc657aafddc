#include "MessageThread.h"

#include <juce_events/juce_events.h>
#include <mutex>

namespace gorlan::python
{
namespace
{
std::mutex startStop;
} // namespace

MessageThread& MessageThread::Instance()
{
    // Never destroyed: plug-ins may outlive every static of this module as the process exits.
    static auto* thread = new MessageThread();
    return *thread;
}

void MessageThread::Start()
{
    const std::lock_guard<std::mutex> lock (startStop);
    auto& instance = Instance();

    if (instance.Running)
        return;

    juce::WaitableEvent dispatching;
    instance.Thread = std::thread ([&instance, &dispatching]
    {
        // JUCE is initialised once and never shut down, for the same reason.
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        dispatching.signal();
        instance.Run();
    });
    dispatching.wait();
    instance.Running = true;
}

void MessageThread::Run()
{
    juce::MessageManager::getInstance()->runDispatchLoop();
}

void MessageThread::HandOverToCaller()
{
    const std::lock_guard<std::mutex> lock (startStop);
    auto& instance = Instance();

    if (! instance.Running)
        return;

    juce::MessageManager::getInstance()->stopDispatchLoop();
    instance.Thread.join();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    instance.Running = false;
}
} // namespace gorlan::python
