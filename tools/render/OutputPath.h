#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
// A file the command line names, with the option that named it for messages.
struct NamedFile
{
    juce::String role; // e.g. "-o", "--png", "the MIDI input"
    juce::File file;
};

// Where writing the path lands: symbolic links are followed to their final target, which
// may not exist yet. Throws RenderError naming the path when the links go round in a
// circle, the folder is missing, or the path is there but is not a regular file (a
// folder, device, FIFO or socket) or is not writable.
juce::File writableDestination (const juce::File& requested);

// Throws RenderError when an output is the same file as an input or as another output:
// the same device and inode where the file exists, the same resolved path where not.
void checkNoneShared (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);
} // namespace gorlan::render
