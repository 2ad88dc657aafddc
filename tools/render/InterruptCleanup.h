#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// Files deleted if the process is stopped by a signal (Ctrl-C, a script's timeout, a closed
// terminal or pipe, the file size limit, SIGQUIT, SIGUSR1 or any other that ends a process, a
// crash too), so an interrupted render leaves no half-written temporary file beside its target.
// The signal then ends the process as it would have; signals the caller ignores stay ignored and
// signals something else handles keep their handlers.
namespace InterruptCleanup
{
// Call once, at the start.
void Install();

// At most 192 files at a time; further ones are not covered. Safe from several threads.
void Add (const juce::File& file);
void Remove (const juce::File& file);
} // namespace InterruptCleanup
} // namespace gorlan::render
