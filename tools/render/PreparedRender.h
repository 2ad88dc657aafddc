#pragma once

#include "JobRenderer.h"
#include "RenderOptions.h"

#include <optional>

namespace gorlan::render
{
// One render as the command line's options describe it, with everything that can be checked
// before the plug-in loads already checked: the outputs' places, the MIDI input and its notes, the
// render's length against what a WAV file holds, the state file.
class PreparedRender
{
public:
    // Throws RenderError with the first fault found. automation: given in place of a file, as
    // a batch job may.
    explicit PreparedRender (const RenderOptions& options, const std::vector<AutomationLane>* automation = nullptr);

    const RenderJob& Job() const noexcept { return JobToRender; }
    const MidiTimeline& Timeline() const noexcept { return Input; }

    struct Outcome
    {
        LevelMeter Levels;    // as the WAV holds them
        double SecondsTaken = 0.0;
        juce::String Warning; // empty, or what the user should know of a written render
    };

    // Renders through the renderer (made for the options' rate and block size) and writes every
    // output, or none of them. standardOutput: where "-o -" streams the WAV.
    Outcome Run (JobRenderer& renderer, const RenderProgress& progress, int standardOutput = -1);

    PreparedRender (const PreparedRender&) = delete;
    PreparedRender& operator= (const PreparedRender&) = delete;

private:
    const RenderOptions& Options;
    RenderJob JobToRender;
    MidiTimeline Input;
    std::optional<juce::MemoryBlock> State;
};
} // namespace gorlan::render
