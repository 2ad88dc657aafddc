#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
// A file the command line names, with the option that named it for messages.
struct NamedFile
{
    juce::String Role; // e.g. "-o", "--png", "the MIDI input"
    juce::File File;
};

// Where writing the path lands: symbolic links are followed to their final target, which
// may not exist yet. Throws RenderError naming the path when the links go round in a
// circle, the folder is missing, or the path is there but is not a regular file (a
// folder, device, FIFO or socket) or is not writable.
juce::File WritableDestination (const juce::File& requested);

// Throws RenderError when an output is the same file as an input or as another output:
// the same device and inode where the file exists, the same resolved path where not.
void CheckNoneShared (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

// Every output is written to a hidden temporary file beside its destination and moved
// into place only once all of them are complete, so a failed run leaves nothing behind
// and every file that was there stays as it was, even when the run is interrupted.
class OutputFiles
{
public:
    OutputFiles() = default;
    ~OutputFiles();

    // Creates the temporary file to write instead of the destination (a path WritableDestination
    // gave): ".<name>.<random>" in the same folder, its name shortened where the folder's limit on
    // name length needs it, so any name the destination may have, its temporary may have too.
    // Throws RenderError naming the destination and the system's reason.
    juce::File Stage (const juce::File& destination);

    // Moves every staged file into place, keeping the permissions of a file it replaces.
    // Throws RenderError naming the destination and the system's reason.
    void Commit();

    OutputFiles (const OutputFiles&) = delete;
    OutputFiles& operator= (const OutputFiles&) = delete;

private:
    struct Staged
    {
        juce::File Temporary, Destination;
    };

    std::vector<Staged> Staged;
};
} // namespace gorlan::render
