#include "InterruptCleanup.h"

#include "PathBytes.h"

#include <array>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace gorlan::render::InterruptCleanup
{
namespace
{
// Every signal whose default action ends the process (SIGKILL and SIGSTOP cannot be caught),
// crashes included: the handler deletes the temporaries, then the signal ends the process as it
// would have (with a core dump where it makes one).
constexpr int stopSignals[] = { SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS };

// Written only while its slot is marked unused, so the handler never reads a path in the making.
struct Slot
{
    char path[PATH_MAX];
    volatile std::sig_atomic_t used;
};

std::array<Slot, 8> slots {};

extern "C" void deleteAndStop (int signalNumber)
{
    for (auto& slot : slots)
        if (slot.used != 0)
            ::unlink (slot.path);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installHandler (int signalNumber)
{
    struct sigaction previous {};

    // A signal the caller ignores (nohup, a file size limit meant to fail writes) stays ignored,
    // and one that something else already handles (a sanitizer's crash report) keeps its handler.
    if (::sigaction (signalNumber, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0
        || previous.sa_handler != SIG_DFL)
        return;

    struct sigaction action {};
    action.sa_handler = deleteAndStop;
    sigemptyset (&action.sa_mask);
    ::sigaction (signalNumber, &action, nullptr);
}
} // namespace

void install()
{
    for (const auto signalNumber : stopSignals)
        installHandler (signalNumber);

    // The real-time signals end the process by default too.
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        installHandler (signalNumber);
}

void add (const juce::File& file)
{
    const auto path = PathBytes::bytes (file);

    for (auto& slot : slots)
    {
        if (slot.used == 0 && path.size() < sizeof (slot.path))
        {
            std::memcpy (slot.path, path.c_str(), path.size() + 1);
            slot.used = 1;
            return;
        }
    }
}

void remove (const juce::File& file)
{
    const auto path = PathBytes::bytes (file);

    for (auto& slot : slots)
        if (slot.used != 0 && path == slot.path)
            slot.used = 0;
}
} // namespace gorlan::render::InterruptCleanup
