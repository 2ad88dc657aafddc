#include "InterruptCleanup.h"

#include "PathBytes.h"

#include <array>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace gorlan::render::InterruptCleanup
{
namespace
{
// Every signal whose default action ends the process (SIGKILL and SIGSTOP cannot be caught),
// crashes included: the handler deletes the temporaries, then the signal ends the process as it
// would have (with a core dump where it makes one).
constexpr int StopSignals[] = { SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS };

// Written only while its slot is marked unused, so the handler never reads a path in the making.
struct Slot
{
    char Path[PATH_MAX];
    volatile std::sig_atomic_t Used;
};

// Three outputs for each of up to 64 renders at once (--batch --jobs).
std::array<Slot, 192> Slots {};

// Renders on several threads stage files at once; the handler reads the slots without it.
std::mutex SlotsInUse;

extern "C" void DeleteAndStop (int signalNumber)
{
    for (auto& slot : Slots)
        if (slot.Used != 0)
            ::unlink (slot.Path);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void InstallHandler (int signalNumber)
{
    struct sigaction previous {};

    // A signal the caller ignores (nohup, a file size limit meant to fail writes) stays ignored,
    // and one that something else already handles (a sanitizer's crash report) keeps its handler.
    if (::sigaction (signalNumber, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0
        || previous.sa_handler != SIG_DFL)
        return;

    struct sigaction action {};
    action.sa_handler = DeleteAndStop;
    sigemptyset (&action.sa_mask);
    ::sigaction (signalNumber, &action, nullptr);
}
} // namespace

void Install()
{
    for (const auto signalNumber : StopSignals)
        InstallHandler (signalNumber);

    // The real-time signals end the process by default too.
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        InstallHandler (signalNumber);
}

void Add (const juce::File& file)
{
    const auto path = PathBytes::Bytes (file);
    const std::lock_guard<std::mutex> lock (SlotsInUse);

    for (auto& slot : Slots)
    {
        if (slot.Used == 0 && path.size() < sizeof (slot.Path))
        {
            std::memcpy (slot.Path, path.c_str(), path.size() + 1);
            slot.Used = 1;
            return;
        }
    }
}

void Remove (const juce::File& file)
{
    const auto path = PathBytes::Bytes (file);
    const std::lock_guard<std::mutex> lock (SlotsInUse);

    for (auto& slot : Slots)
        if (slot.Used != 0 && path == slot.Path)
            slot.Used = 0;
}
} // namespace gorlan::render::InterruptCleanup
