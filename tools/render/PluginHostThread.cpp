/*
 * Runs hosting work on one dedicated thread. Callers queue task pointers under a mutex and, for
 * Run, wait on a shared condition variable until the thread marks the task done. Posted tasks live
 * on the heap and are deleted after they run. Exceptions from waited-for tasks are carried back
 * and rethrown in the caller's thread.
 */
#include "PluginHostThread.h"

#include <juce_events/juce_events.h>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace gorlan::render
{
namespace
{
class HostingThread
{
public:
    HostingThread() : Thread ([this] { Serve(); }) {}

    ~HostingThread()
    {
        {
            const std::lock_guard<std::mutex> lock (Guard);
            Stopping = true;
        }

        Wake.notify_all();
        Thread.join();
    }

    void Run (const std::function<void()>& work)
    {
        // Queuing from the hosting thread itself would deadlock, because the thread would wait for
        // itself.
        if (std::this_thread::get_id() == Thread.get_id())
            return work();

        // The task lives on the caller's stack; it stays valid because Run does not return until
        // Done is set.
        Task task { &work, nullptr, false, {} };
        std::unique_lock<std::mutex> lock (Guard);
        Queue.push_back (&task);
        Wake.notify_all();
        // Every waiter shares one condition variable, so notify_all wakes them all and each checks
        // its own task's Done flag.
        Wake.wait (lock, [&] { return task.Done; });

        if (task.Failure != nullptr)
            std::rethrow_exception (task.Failure);
    }

    void Post (std::function<void()> work)
    {
        // Work points at the task's own Owned copy, so the posted function lives exactly as long
        // as the task.
        auto* task = new Task { nullptr, nullptr, false, std::move (work) };
        task->Work = &task->Owned;
        const std::lock_guard<std::mutex> lock (Guard);
        Queue.push_back (task);
        Wake.notify_all();
    }

private:
    struct Task
    {
        const std::function<void()>* Work;
        std::exception_ptr Failure;
        bool Done = false;
        std::function<void()> Owned; // set for posted work, which nobody waits for
    };

    void Serve()
    {
        std::unique_lock<std::mutex> lock (Guard);

        for (;;)
        {
            // When Stopping is set, the tasks still queued run first; the thread returns only once
            // the queue is empty.
            Wake.wait (lock, [this] { return Stopping || ! Queue.empty(); });

            if (Queue.empty())
                return;

            auto* task = Queue.front();
            Queue.pop_front();
            // The lock is released during the work, so other threads can queue tasks meanwhile.
            lock.unlock();
            Perform (*task);
            lock.lock();

            // A non-empty Owned marks posted work: nobody waits for it, so it is deleted here
            // instead of being flagged done.
            if (task->Owned)
            {
                delete task;
                continue;
            }

            task->Done = true;
            Wake.notify_all();
        }
    }

    static void Perform (Task& task)
    {
        try
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            (*task.Work)();
        }
        catch (...)
        {
            // For posted work this failure is deleted with the task and never seen.
            task.Failure = std::current_exception();
        }
    }

    std::mutex Guard;
    std::condition_variable Wake;
    std::deque<Task*> Queue;
    bool Stopping = false;
    std::thread Thread; // last: it starts serving at once
};

HostingThread& TheHostingThread()
{
    // Created on first use and destroyed at exit, where its destructor drains the queue and joins
    // the thread.
    static HostingThread thread;
    return thread;
}
} // namespace

void PluginHostThread::Run (const std::function<void()>& work)
{
    TheHostingThread().Run (work);
}

void PluginHostThread::Post (std::function<void()> work)
{
    TheHostingThread().Post (std::move (work));
}
} // namespace gorlan::render
