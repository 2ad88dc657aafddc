#include "InterruptCleanup.h"

#include <array>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace gorlan::render::InterruptCleanup
{
namespace
{
constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ };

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

void installHandlerOnce()
{
    static const bool installed = []
    {
        for (const auto signalNumber : stopSignals)
        {
            struct sigaction previous {};

            // A signal the caller ignores (nohup, a file size limit meant to fail writes) stays ignored.
            if (::sigaction (signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
                continue;

            struct sigaction action {};
            action.sa_handler = deleteAndStop;
            sigemptyset (&action.sa_mask);
            ::sigaction (signalNumber, &action, nullptr);
        }

        return true;
    }();

    juce::ignoreUnused (installed);
}
} // namespace

void add (const juce::File& file)
{
    installHandlerOnce();
    const auto path = file.getFullPathName().toStdString();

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
    const auto path = file.getFullPathName().toStdString();

    for (auto& slot : slots)
        if (slot.used != 0 && path == slot.path)
            slot.used = 0;
}
} // namespace gorlan::render::InterruptCleanup
