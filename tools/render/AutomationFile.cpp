/*
 * Turns a parsed JSON document into automation lanes. It checks the shape, key names, time range,
 * time order and value kinds, and throws a RenderError that names the source and the place of the
 * first fault. The reader walks from the document to each lane, then to its points, then to each
 * point, and every level extends the place string it passes down (parameter name, then point
 * number). A value stays either a host number from 0 to 1 or a non-blank text; texts are resolved
 * elsewhere. The JSON-text and file entry points feed into the same walk.
 */
#include "AutomationFile.h"

#include "InputFile.h"
#include "RenderError.h"

#include <cmath>

namespace gorlan::render
{
namespace
{
// 24 × 3600 = 86400 seconds, the latest time a point may have.
constexpr double LatestSeconds = 24.0 * 3600.0;

class AutomationReader
{
public:
    explicit AutomationReader (const juce::String& sourceName) : Source (sourceName) {}

    std::vector<AutomationLane> Lanes (const juce::var& document) const
    {
        const auto* parameters = document.getDynamicObject();

        // The top level must be an object naming parameters; an array is rejected even though it
        // is also a JSON value.
        if (parameters == nullptr || document.isArray())
            throw Fault ({}, "expected an object naming parameters, e.g. {\"cutoff\": [[0, 0.1], [2, \"2 kHz\"]]}");

        std::vector<AutomationLane> lanes;

        // Lanes come out in the object's property order.
        for (const auto& property : parameters->getProperties())
            lanes.push_back (Lane (property.name.toString(), property.value));

        return lanes;
    }

private:
    RenderError Fault (const juce::String& place, const juce::String& reason) const
    {
        // Source "sweep.json", place "\"cutoff\" point 2" and a reason give "sweep.json: "cutoff"
        // point 2: reason". With an empty place, the result is just "sweep.json: reason".
        return RenderError (Source + ": " + (place.isEmpty() ? juce::String() : place + ": ") + reason);
    }

    AutomationLane Lane (const juce::String& identifier, const juce::var& value) const
    {
        // Step starts false, so a bare list of points moves linearly.
        AutomationLane lane { identifier, false, {} };
        const auto place = "\"" + identifier + "\"";

        if (value.isArray())
        {
            lane.Points = Points (place, value);
            return lane;
        }

        const auto* settings = value.getDynamicObject();

        if (settings == nullptr)
            throw Fault (place, "expected a list of [seconds, value] points or an object with \"points\"");

        // Any key other than these two is an error, so a misspelt key is not silently ignored.
        for (const auto& property : settings->getProperties())
            if (property.name.toString() != "points" && property.name.toString() != "interpolation")
                throw Fault (place, "unknown key \"" + property.name.toString() + "\" (expected \"points\" and \"interpolation\")");

        // A missing "interpolation" reads as void and means linear. A missing "points" fails in
        // Points as "expected a list".
        lane.Step = Interpolation (place, settings->getProperty ("interpolation"));
        lane.Points = Points (place, settings->getProperty ("points"));
        return lane;
    }

    // Whether the lane moves in steps.
    bool Interpolation (const juce::String& place, const juce::var& value) const
    {
        if (value.isVoid() || (value.isString() && value.toString() == "linear"))
            return false;

        if (value.isString() && value.toString() == "step")
            return true;

        throw Fault (place, "interpolation must be \"linear\" or \"step\", got " + juce::JSON::toString (value, true));
    }

    std::vector<AutomationPoint> Points (const juce::String& place, const juce::var& list) const
    {
        if (! list.isArray() || list.size() == 0)
            throw Fault (place, "expected a list of at least one [seconds, value] point");

        std::vector<AutomationPoint> points;

        for (int i = 0; i < list.size(); ++i)
        {
            const auto pointPlace = place + " point " + juce::String (i + 1);
            points.push_back (Point (pointPlace, list[i]));

            // Only a strictly earlier time fails, so equal times are allowed. For example, times
            // 0, 2, 1 fail at point 3 with "1 s after 2 s".
            if (i > 0 && points.back().Seconds < points[points.size() - 2].Seconds)
                throw Fault (pointPlace, "times out of order (" + juce::String (points.back().Seconds) + " s after "
                                         + juce::String (points[points.size() - 2].Seconds) + " s)");
        }

        return points;
    }

    AutomationPoint Point (const juce::String& place, const juce::var& pair) const
    {
        if (! pair.isArray() || pair.size() != 2)
            throw Fault (place, "expected [seconds, value], got " + juce::JSON::toString (pair, true));

        const auto& time = pair[0];
        const auto& value = pair[1];

        // Ints, 64-bit ints and doubles count as numbers; a numeric string does not. NaN and
        // infinities fail before the range check.
        if (! IsNumber (time) || ! std::isfinite ((double) time) || (double) time < 0.0 || (double) time > LatestSeconds)
            throw Fault (place, "the time must be a number of seconds from 0 to 86400, got " + juce::JSON::toString (time, true));

        if (IsNumber (value))
        {
            // The test is written as a negated in-range check, so NaN fails as well.
            if (! ((double) value >= 0.0 && (double) value <= 1.0))
                throw Fault (place, "a bare number is the host value, from 0 to 1, got " + juce::JSON::toString (value, true)
                                    + " (a value as the parameter shows it is a text with its unit, e.g. \"2 kHz\")");

            return { (double) time, (double) value };
        }

        // Blank texts, booleans, null, lists and objects are rejected. An accepted text is kept
        // untrimmed.
        if (! value.isString() || value.toString().trim().isEmpty())
            throw Fault (place, "the value must be a host value from 0 to 1 or a text as the parameter shows it, got "
                                + juce::JSON::toString (value, true));

        return { (double) time, value.toString() };
    }

    static bool IsNumber (const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }

    const juce::String Source;
};
} // namespace

std::vector<AutomationLane> ParseAutomation (const juce::var& document, const juce::String& source)
{
    return AutomationReader (source).Lanes (document);
}

std::vector<AutomationLane> ParseAutomationJson (const juce::String& text, const juce::String& source)
{
    juce::var document;

    // The parser's ": error: " is reworded to ": not valid JSON: ". The source is joined with a
    // bare ':' and followed directly by the parser's message.
    if (const auto result = juce::JSON::parse (text, document); result.failed())
        throw RenderError (source + ":" + result.getErrorMessage().replace (": error: ", ": not valid JSON: "));

    return ParseAutomation (document, source);
}

std::vector<AutomationLane> ReadAutomationFile (const juce::File& file)
{
    // The file is read up to the 16 MiB limit, and messages name the file by its name alone,
    // without the folder.
    const auto data = InputFile::Read (file, "automation file", MostAutomationFileBytes);
    return ParseAutomationJson (data.toString(), file.getFileName());
}
} // namespace gorlan::render
