#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
// Every output is written to a hidden temporary file beside its destination and moved
// into place only once all of them are complete, so a failed run leaves nothing behind
// and every file that was there stays as it was, even when the run is interrupted.
class OutputFiles
{
public:
    OutputFiles() = default;
    ~OutputFiles();

    // Creates the temporary file to write instead of the destination (a path writableDestination
    // gave): ".<name>.<random>" in the same folder, its name shortened where the folder's limit on
    // name length needs it, so any name the destination may have, its temporary may have too.
    // Throws RenderError naming the destination and the system's reason.
    juce::File stage (const juce::File& destination);

    // Moves every staged file into place, keeping the permissions of a file it replaces.
    // Throws RenderError naming the destination and the system's reason.
    void commit();

    OutputFiles (const OutputFiles&) = delete;
    OutputFiles& operator= (const OutputFiles&) = delete;

private:
    struct Staged
    {
        juce::File temporary, destination;
    };

    std::vector<Staged> staged;
};
} // namespace gorlan::render
