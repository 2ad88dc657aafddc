/*
 * Serialises hosting steps with one process-wide recursive mutex, held for the lock's lifetime,
 * and marks the holding thread as JUCE's message thread.
 */
#include "PluginHostLock.h"

#include <juce_events/juce_events.h>

namespace gorlan::render
{
namespace
{
std::recursive_mutex& HostingMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace

PluginHostLock::PluginHostLock() : Lock (HostingMutex())
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
} // namespace gorlan::render
