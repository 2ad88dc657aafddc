#pragma once

#include "HostedPlugin.h"
#include "RenderJob.h"

namespace gorlan::render
{
// A job's automation tied to one plug-in instance, its times on samples and its values host
// values. The render moves the parameters at the start of every stretch of at most
// LongestStretch samples, and starts a stretch at every point, so that a change lands on its
// sample and none is more than LongestStretch samples late.
class ParameterAutomation
{
public:
    static constexpr int LongestStretch = 32;

    // Throws RenderError naming the source, the place and the fault: an unknown parameter, a text
    // the parameter never shows.
    ParameterAutomation (HostedPlugin& plugin, const std::vector<AutomationLane>& lanes, const juce::String& source,
                         double sampleRate);

    bool IsEmpty() const noexcept { return Lanes.empty(); }

    // Sets every parameter to its value at this sample; the samples asked for never go back.
    void MoveTo (juce::int64 sample);

    // Where the stretch that starts here ends, at most at limit; asked after MoveTo (start).
    juce::int64 StretchEnd (juce::int64 start, juce::int64 limit) const noexcept;

private:
    struct Point
    {
        juce::int64 Sample;
        float Value;
    };

    struct Lane
    {
        juce::AudioProcessorParameter* Parameter;
        bool Step;
        std::vector<Point> Points;
        size_t Next = 0; // the first point after the last sample moved to
    };

    static float ValueAt (Lane& lane, juce::int64 sample) noexcept;

    std::vector<Lane> Lanes;
    juce::int64 LastPoint = -1;
};
} // namespace gorlan::render
