/*
 * Turns a job's automation lanes into host values on sample positions and applies them as the
 * render advances. The constructor resolves each lane's parameter, converts point times to samples
 * and point values to host values, and records the latest point over all lanes. During the render,
 * MoveTo advances each lane's Next cursor and sets each parameter whose value changed. StretchEnd
 * then reads those cursors to end the stretch at the earliest upcoming point, which is why it must
 * follow MoveTo for the same start.
 */
#include "ParameterAutomation.h"

#include "ParameterSettings.h"
#include "RenderError.h"

#include <cmath>

namespace gorlan::render
{
namespace
{
float HostValue (const juce::AudioProcessorParameter& parameter, const juce::String& identifier,
                 const AutomationPoint& point, const juce::String& place)
{
    if (const auto* number = std::get_if<double> (&point.Value))
    {
        // The negated test also rejects NaN, which fails both comparisons.
        if (! (*number >= 0.0 && *number <= 1.0))
            throw RenderError (place + ": a bare number is the host value, from 0 to 1, got " + juce::String (*number));

        return (float) *number;
    }

    try
    {
        return HostValueFor (parameter, identifier, std::get<juce::String> (point.Value));
    }
    catch (const RenderError& error)
    {
        // Text errors from HostValueFor are rethrown with the lane and point prefixed, so the user
        // sees which point failed.
        throw RenderError (place + ": " + juce::String::fromUTF8 (error.what()));
    }
}
} // namespace

ParameterAutomation::ParameterAutomation (HostedPlugin& plugin, const std::vector<AutomationLane>& lanes,
                                          const juce::String& source, double sampleRate)
{
    for (const auto& lane : lanes)
    {
        auto* parameter = FindParameter (plugin.Processor(), lane.Identifier);

        if (parameter == nullptr)
            throw RenderError (source + ": unknown parameter '" + lane.Identifier + "' (the parameters are: "
                               + ParameterIdentifiers (plugin).joinIntoString (", ") + ")");

        Lane resolved { parameter, lane.Step, {} };
        juce::int64 previous = 0;

        for (size_t i = 0; i < lane.Points.size(); ++i)
        {
            const auto& point = lane.Points[i];
            const auto place = source + ": \"" + lane.Identifier + "\" point " + juce::String ((juce::int64) i + 1);

            // The negated test rejects NaN. Equal times are allowed, so two points may share a
            // sample and make a jump.
            if (! (point.Seconds >= 0.0) || (i > 0 && point.Seconds < lane.Points[i - 1].Seconds))
                throw RenderError (place + ": times must start from 0 and not go back, got " + juce::String (point.Seconds) + " s");

            // Rounded to the nearest sample and never before the previous point, e.g. 0.5 s at
            // 48000 Hz lands on sample 24000.
            const auto sample = juce::jmax (previous, (juce::int64) std::llround (point.Seconds * sampleRate));
            resolved.Points.push_back ({ sample, HostValue (*parameter, lane.Identifier, point, place) });
            previous = sample;
        }

        if (resolved.Points.empty())
            throw RenderError (source + ": \"" + lane.Identifier + "\" has no points");

        LastPoint = juce::jmax (LastPoint, resolved.Points.back().Sample);
        Lanes.push_back (std::move (resolved));
    }
}

// Next skips every point at or before sample and never moves back, so each call costs only the
// points passed since the last one; this is why samples must not decrease. Points sharing a sample
// are passed together, so the last of them wins, and after.Sample always exceeds before.Sample.
// E.g. points (0, 0.2) and (100, 0.6) give 0.2 + 0.4 × 0.25 = 0.3 at sample 25.
float ParameterAutomation::ValueAt (Lane& lane, juce::int64 sample) noexcept
{
    auto& points = lane.Points;

    while (lane.Next < points.size() && points[lane.Next].Sample <= sample)
        ++lane.Next;

    if (lane.Next == 0)
        return points.front().Value;

    const auto& before = points[lane.Next - 1];

    if (lane.Step || lane.Next == points.size())
        return before.Value;

    const auto& after = points[lane.Next];
    const auto fraction = (double) (sample - before.Sample) / (double) (after.Sample - before.Sample);
    return (float) (before.Value + (after.Value - before.Value) * fraction);
}

void ParameterAutomation::MoveTo (juce::int64 sample)
{
    for (auto& lane : Lanes)
    {
        const auto value = ValueAt (lane, sample);

        // Only a changed value is set, so a lane holding still costs no setValue call per stretch.
        if (value != lane.Parameter->getValue())
            lane.Parameter->setValue (value);
    }
}

juce::int64 ParameterAutomation::StretchEnd (juce::int64 start, juce::int64 limit) const noexcept
{
    // Past every lane's last point no change remains, so the stretch runs to limit.
    if (Lanes.empty() || start >= LastPoint)
        return limit;

    // E.g. start 100, limit 1000 and next points at 110 and 200 give min(1000, 132, 110, 200) =
    // 110.
    auto end = juce::jmin (limit, start + LongestStretch);

    // MoveTo (start) has left every lane at its first point after start.
    for (const auto& lane : Lanes)
        if (lane.Next < lane.Points.size())
            end = juce::jmin (end, lane.Points[lane.Next].Sample);

    return end;
}
} // namespace gorlan::render
