/*
 * Finds a plug-in's parameters by identifier and turns a user's value text into the host value,
 * from 0 to 1, that shows it. A bare number in range is taken as the host value as it is.
 * Otherwise the parameter's display is sampled at GridSteps + 1 evenly spaced host values, first
 * for the text itself and then for a number with a unit. The longest run of matching samples
 * yields a plain representative value. When nothing matches, the error lists what the parameter
 * does show. Listed and described identifiers are the saved state's attributes that FindParameter
 * recognises, in the state's order.
 */
#include "ParameterSettings.h"

#include "PluginState.h"
#include "RenderError.h"
#include "RenderOptions.h"

#include <cmath>
#include <optional>
#include <vector>

namespace gorlan::render
{
namespace
{
// Host values looked at when matching a text: fine enough that every choice position
// and every displayed number of the instrument's parameters is hit many times.
constexpr int GridSteps = 4096;

// Index 0 to GridSteps maps onto 0 to 1, e.g. 1024 gives 0.25.
float GridValue (int index) { return (float) index / (float) GridSteps; }

juce::String ShownText (const juce::AudioProcessorParameter& parameter, float value)
{
    // Trimmed, so spaces around the plug-in's display do not stop a match.
    return parameter.getText (value, 256).trim();
}

bool HasIdentifier (const juce::HostedAudioProcessorParameter& parameter, const juce::String& identifier)
{
    const auto hostedId = parameter.getParameterID();
    const auto hash = (juce::uint32) identifier.hashCode();

    // Matches an ID equal to the identifier, or equal to the identifier's unsigned hashCode as
    // text, with or without its top bit, or ending in the identifier after ':', '#' or '/'.
    return hostedId == identifier
           || hostedId == juce::String (hash) || hostedId == juce::String (hash & 0x7fffffffu)
           || hostedId.endsWith (":" + identifier) || hostedId.endsWith ("#" + identifier)
           || hostedId.endsWith ("/" + identifier);
}

// The longest run of consecutive grid values for which the test holds, as first and last index.
template <typename Test>
std::optional<juce::Range<int>> LongestRun (Test&& holds)
{
    std::optional<juce::Range<int>> best;
    int runStart = -1;

    // The loop runs one index past GridSteps with inRun forced false there, so a run reaching the
    // top is still closed and compared.
    for (int i = 0; i <= GridSteps + 1; ++i)
    {
        const bool inRun = i <= GridSteps && holds (i);

        if (inRun && runStart < 0)
            runStart = i;

        if (! inRun && runStart >= 0)
        {
            // Only a strictly longer run replaces the best, so of equal runs the earliest is kept.
            if (! best.has_value() || i - 1 - runStart > best->getLength())
                best = juce::Range<int> (runStart, i - 1);

            runStart = -1;
        }
    }

    return best;
}

// Round numbers near the middle of a run, the plainest first: 0.13 rather than 7/54,
// and 12/19 for a choice position rather than 0.63159.
std::vector<double> PlainValuesNear (double middle)
{
    // Order matters: callers take the first candidate that fits, so tenths beat hundredths and
    // hundredths beat fractions. E.g. a middle of 0.1302 fails at 0.1, which is more than one grid
    // step away, but passes at 0.13.
    std::vector<double> candidates;
    const auto decimals = [&] (int places)
    {
        const double scale = std::pow (10.0, places);
        candidates.push_back (std::round (middle * scale) / scale);
    };

    decimals (1);
    decimals (2);

    for (int denominator = 3; denominator <= 64; ++denominator)
        candidates.push_back (std::round (middle * denominator) / denominator);

    decimals (3);
    decimals (4);
    return candidates;
}

// A run touching an end gives that end; otherwise a plain value close to its middle that
// still passes the test, or the middle itself.
template <typename Test>
float RepresentativeValue (juce::Range<int> run, Test&& holdsAt)
{
    // A run from index 0 or to GridSteps gives the exact end, so an end choice is set to 0 or 1
    // rather than a middle.
    if (run.getStart() == 0)
        return 0.0f;

    if (run.getEnd() == GridSteps)
        return 1.0f;

    // E.g. a run over indices 512 to 1536 gives (512 + 1536) × 0.5 / 4096 = 0.25.
    const double middle = (run.getStart() + run.getEnd()) * 0.5 / GridSteps;

    for (const auto candidate : PlainValuesNear (middle))
        if (std::abs (candidate - middle) <= 1.0 / GridSteps && holdsAt ((float) candidate))
            return (float) candidate;

    return (float) middle;
}

std::optional<float> ValueShowingText (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    // Compared without regard to case; HostValueFor has already trimmed the text.
    const auto shows = [&] (float value) { return ShownText (parameter, value).equalsIgnoreCase (text); };
    const auto run = LongestRun ([&] (int i) { return shows (GridValue (i)); });

    if (! run.has_value())
        return std::nullopt;

    return RepresentativeValue (*run, shows);
}

// "2.0 kHz" is 2000 Hz and "200 ms" 0.2 s: a unit prefix scales the number.
NumberWithUnit WithoutPrefix (NumberWithUnit number)
{
    // Only a unit longer than one character loses a prefix, so a bare k or m stays a unit; k or K
    // multiplies by 1000, and only a lower-case m divides.
    if (number.Unit.length() > 1 && (number.Unit.startsWithChar ('k') || number.Unit.startsWithChar ('K')))
        return { number.Number * 1000.0, number.Unit.substring (1) };

    if (number.Unit.length() > 1 && number.Unit.startsWithChar ('m'))
        return { number.Number / 1000.0, number.Unit.substring (1) };

    return number;
}

std::optional<double> ShownNumber (const juce::AudioProcessorParameter& parameter, float value, const juce::String& unit)
{
    // Yields a number only when the display's unit, its prefix removed, matches the wanted unit
    // ignoring case.
    const auto shown = ParseLeadingNumber (ShownText (parameter, value));

    if (! shown.has_value())
        return std::nullopt;

    const auto number = WithoutPrefix (*shown);

    if (! number.Unit.equalsIgnoreCase (unit))
        return std::nullopt;

    return number.Number;
}

std::optional<float> ValueShowingNumber (const juce::AudioProcessorParameter& parameter, NumberWithUnit wanted)
{
    // Both sides lose their prefix, so "2 kHz" matches a display of "2000 Hz" and the reverse.
    wanted = WithoutPrefix (wanted);
    const auto number = [&] (float value) { return ShownNumber (parameter, value, wanted.Unit); };
    const auto equal = [&] (float value) { return number (value) == wanted.Number; };

    if (const auto run = LongestRun ([&] (int i) { return equal (GridValue (i)); }))
        return RepresentativeValue (*run, equal);

    // Between two displayed numbers: interpolate where the display crosses the wanted one.
    for (int i = 0; i < GridSteps; ++i)
    {
        const auto below = number (GridValue (i));
        const auto above = number (GridValue (i + 1));

        if (below.has_value() && above.has_value() && *below != *above
            && (*below - wanted.Number) * (*above - wanted.Number) < 0.0)
        {
            const auto fraction = (wanted.Number - *below) / (*above - *below);
            return GridValue (i) + (float) fraction / (float) GridSteps;
        }
    }

    return std::nullopt;
}

// Probes three host values; if each text parses as a plain number, the display is taken to carry
// no units or names.
bool ShowsOnlyNumbers (const juce::AudioProcessorParameter& parameter)
{
    for (const auto value : { 0.0f, 0.37f, 1.0f })
        if (! ParseNumber (ShownText (parameter, value)).has_value())
            return false;

    return true;
}

juce::String ShownChoices (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;

    // Samples every eighth grid value and collects distinct non-empty texts, stopping once more
    // than 32 are found.
    for (int i = 0; i <= GridSteps && texts.size() <= 32; i += 8)
        if (const auto text = ShownText (parameter, GridValue (i)); text.isNotEmpty())
            texts.addIfNotAlreadyThere (text);

    // Too many distinct texts to list, so only the displays at both ends are given.
    if (texts.size() > 32)
        return "from " + ShownText (parameter, 0.0f) + " to " + ShownText (parameter, 1.0f);

    return texts.joinIntoString (", ");
}

juce::String NoSuchValue (const juce::AudioProcessorParameter& parameter, const juce::String& identifier,
                          const juce::String& text)
{
    if (ShowsOnlyNumbers (parameter))
        return "'" + identifier + "' shows no value texts through this plug-in format, so '" + text
               + "' cannot be matched; give a host value from 0 to 1";

    return "'" + identifier + "' cannot be '" + text + "'; it shows " + ShownChoices (parameter);
}

// A bare number is always the host value; a value in the parameter's own terms carries its unit.
juce::String BareNumberOutOfRange (const juce::AudioProcessorParameter& parameter, const juce::String& identifier,
                                   const juce::String& text)
{
    const auto start = "--set " + identifier + "=" + text + ": a bare number is the host value, from 0 to 1";

    if (ShowsOnlyNumbers (parameter))
        return start + " (this plug-in format shows no value texts, so none can be matched)";

    // The parameter's current display is given as an example of a value the parameter can show.
    return start + "; a value as the parameter shows it carries its unit or name, e.g. " + identifier + "=\""
           + ShownText (parameter, parameter.getValue()) + "\"";
}

juce::String KnownIdentifiers (HostedPlugin& plugin)
{
    const auto known = ParameterIdentifiers (plugin);
    return known.isEmpty() ? juce::String ("none of the instrument's parameters")
                           : known.joinIntoString (", ");
}

// getXmlFromBinary yields null when the block holds no XML in its format, and each caller here
// allows for a null result.
std::unique_ptr<juce::XmlElement> SettingsIn (const juce::MemoryBlock& pluginState)
{
    return juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
}

// The state's attributes that name a parameter the host sees, in the state's order: the plug-in's
// own (an LV2 host sorts them by URI).
juce::StringArray IdentifiersIn (juce::AudioPluginInstance& plugin, const juce::XmlElement* settings)
{
    juce::StringArray identifiers;

    // A null settings element yields an empty list rather than an error.
    for (int i = 0; settings != nullptr && i < settings->getNumAttributes(); ++i)
        if (FindParameter (plugin, settings->getAttributeName (i)) != nullptr)
            identifiers.add (settings->getAttributeName (i));

    return identifiers;
}
} // namespace

juce::HostedAudioProcessorParameter* FindParameter (juce::AudioPluginInstance& plugin, const juce::String& identifier)
{
    // Index order decides the match, so the first parameter that fits wins; null hosted parameters
    // are skipped.
    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* parameter = plugin.getHostedParameter (i); parameter != nullptr && HasIdentifier (*parameter, identifier))
            return parameter;

    return nullptr;
}

float HostValueFor (const juce::AudioProcessorParameter& parameter, const juce::String& identifier,
                    const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        throw RenderError ("--set " + identifier + "= needs a value");

    // A bare number is always a host value, even when the parameter displays numbers in the same
    // range.
    if (const auto number = ParseNumber (trimmed))
    {
        if (*number < 0.0 || *number > 1.0)
            throw RenderError (BareNumberOutOfRange (parameter, identifier, trimmed));

        return (float) *number;
    }

    if (const auto value = ValueShowingText (parameter, trimmed))
        return *value;

    // A number with a unit, e.g. "2 kHz", is tried only after the whole text failed to match a
    // display.
    if (const auto number = ParseLeadingNumber (trimmed))
        if (const auto value = ValueShowingNumber (parameter, *number))
            return *value;

    throw RenderError (NoSuchValue (parameter, identifier, trimmed));
}

void ApplyAssignments (HostedPlugin& plugin, const std::vector<ParameterAssignment>& assignments)
{
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> changes;

    // Every assignment is resolved before any is applied, so one bad assignment leaves all
    // parameters untouched.
    for (const auto& assignment : assignments)
    {
        auto* parameter = FindParameter (plugin.Processor(), assignment.Identifier);

        if (parameter == nullptr)
            throw RenderError ("unknown parameter '" + assignment.Identifier + "' (the parameters are: "
                               + KnownIdentifiers (plugin) + ")");

        changes.emplace_back (parameter, HostValueFor (*parameter, assignment.Identifier, assignment.Value));
    }

    // Applied in the given order, so a later assignment to the same parameter wins.
    for (const auto& [parameter, value] : changes)
        parameter->setValueNotifyingHost (value);
}

juce::StringArray ParameterIdentifiers (HostedPlugin& plugin)
{
    // The list comes from the captured state, so a parameter missing from its attributes is not
    // listed.
    return IdentifiersIn (plugin.Processor(), SettingsIn (CaptureState (plugin)).get());
}

std::optional<float> CurrentValue (HostedPlugin& plugin, const juce::String& identifier)
{
    const auto settings = SettingsIn (CaptureState (plugin));

    // The state's stored attribute takes precedence over the parameter's getValue.
    if (settings != nullptr && settings->hasAttribute (identifier))
        return (float) settings->getDoubleAttribute (identifier);

    if (const auto* parameter = FindParameter (plugin.Processor(), identifier))
        return parameter->getValue();

    return std::nullopt;
}

juce::String DescribeParameters (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginState)
{
    const auto settings = SettingsIn (pluginState);
    juce::String lines;

    for (const auto& identifier : IdentifiersIn (plugin, settings.get()))
    {
        if (const auto* parameter = FindParameter (plugin, identifier))
        {
            const auto value = settings != nullptr && settings->hasAttribute (identifier)
                                   ? (float) settings->getDoubleAttribute (identifier)
                                   : parameter->getValue();
            // One line per parameter: identifier, name, the value to four places, and the text the
            // parameter shows for that value, each in a padded column.
            lines << identifier.paddedRight (' ', 10) << parameter->getName (32).paddedRight (' ', 12)
                  << juce::String (value, 4).paddedRight (' ', 8) << ShownText (*parameter, value) << "\n";
        }
    }

    return lines;
}
} // namespace gorlan::render
