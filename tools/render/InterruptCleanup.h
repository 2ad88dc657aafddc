#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// Files deleted if the process is stopped by a signal (Ctrl-C, a script's timeout, a closed
// terminal or pipe, the file size limit), so an interrupted render leaves no half-written
// temporary file beside its target. The signal then ends the process as it would have;
// signals the caller ignores stay ignored.
namespace InterruptCleanup
{
// At most a few files at a time; further ones are not covered.
void add (const juce::File& file);
void remove (const juce::File& file);
} // namespace InterruptCleanup
} // namespace gorlan::render
