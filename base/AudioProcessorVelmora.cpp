/*
 * Base processor that owns a JUCE oversampler, a program list and an XML saved state.
 * InitOversampling rebuilds the oversampler only when the requested factor differs from the active
 * one, or when the channel count or prepareToPlay's block size outgrows it. Each build reports the
 * latency and derives the delay for sound rendered inside the oversampled path. Saving refreshes
 * the informational attributes, writes parameter values and the carried attributes into one
 * element, and keeps the previous modification date when nothing else changed. Loading vets the
 * raw blob, parses it, applies clamped parameter values and keeps every attribute for the next
 * save.
 */
#include "AudioProcessorVelmora.h"
#include "SavedStateVetting.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#if JUCE_LINUX || JUCE_BSD
 #include <pwd.h>
 #include <unistd.h>
#endif

namespace juce
{

namespace
{
const char* const settingsTag = "settings";
// Left out when two states are compared, and taken from the last state when everything else
// matches.
const char* const dateAttribute = "date_modified";

String CurrentUtcStamp()
{
    const std::time_t now = std::time (nullptr);
    // gmtime_s and gmtime_r fill this caller-owned struct instead of the static buffer std::gmtime
    // shares between calls.
    std::tm utc {};
   #if JUCE_WINDOWS
    gmtime_s (&utc, &now);
   #else
    gmtime_r (&now, &utc);
   #endif
    char text[30] = {};
    // %F and %T give year-month-day and hour:minute:second, so the stamp is an ISO 8601 UTC time
    // of about 20 characters.
    std::strftime (text, sizeof (text), "%FT%TZ", &utc);
    return text;
}

String SampleRateText (double rate)
{
    // Guards the integer conversion against rates no host sends.
    if (! std::isfinite (rate) || std::abs (rate) >= 9.0e18)
        return "0";

    // Truncates towards zero: 44100.0 gives "44100" and 88199.9 gives "88199".
    return String (static_cast<int64> (rate));
}

// "%.4f" as in the C locale: a host running with a decimal comma would otherwise write
// values that read back as 0.
String FormatParameterValue (float value)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Fixed notation with four decimals rounds to the nearest: 0.5f writes "0.5000", one third
    // writes "0.3333".
    text << std::fixed << std::setprecision (4) << static_cast<double> (value);
    return text.str();
}

float ClampToUnit (double value)
{
    // jlimit would pass NaN through because every comparison with it is false, so NaN maps to 0
    // here; infinities clamp to 0 or 1.
    if (std::isnan (value))
        return 0.0f;

    return static_cast<float> (jlimit (0.0, 1.0, value));
}

StringArray SplitAtSlashes (const String& path)
{
    StringArray components;
    int start = 0;

    // Leading or doubled slashes give empty components, but a trailing slash adds none:
    // "/usr/bin/" gives "", "usr", "bin".
    for (auto slash = path.indexOfChar ('/'); slash >= 0; slash = path.indexOfChar (start, '/'))
    {
        components.add (path.substring (start, slash));
        start = slash + 1;
    }

    if (start < path.length())
        components.add (path.substring (start));

    return components;
}

bool SameApartFromDate (const XmlElement& first, const XmlElement& second)
{
    // Works on copies so neither element loses its date; attribute order still counts, since
    // isEquivalentTo is told not to ignore it.
    XmlElement firstWithoutDate (first), secondWithoutDate (second);
    firstWithoutDate.removeAttribute (dateAttribute);
    secondWithoutDate.removeAttribute (dateAttribute);
    return firstWithoutDate.isEquivalentTo (&secondWithoutDate, false);
}

// The down path's delay in oversampled samples: each stage's down filter is linear phase, so it
// delays by half its order at its own input rate (the filters juce::dsp::Oversampling designs for
// the half-band equiripple type at maximum quality, stage 0 next to the host rate).
int DownPathDelay (size_t stages)
{
    // Oversampled rate over host rate, 8 for three stages.
    const auto factor = 1 << stages;
    int delay = 0;

    for (size_t n = 0; n < stages; ++n)
    {
        const auto transitionWidth = 0.12f * (n == 0 ? 0.5f : 1.0f);
        // Stopband attenuation eases by 10 dB per stage away from the host rate: −75, −65, −55 dB
        // for n = 0, 1, 2.
        const auto stopbandDb = -75.0f + 10.0f * static_cast<float> (n);
        const auto filter = dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
        const auto inputRate = 2 << n; // times the host rate
        // Stage n takes its input at 2^(n+1) times the host rate, so each of its samples spans
        // factor / inputRate oversampled samples: with three stages, stage 0's half order counts
        // four times, stage 1's twice and stage 2's once.
        delay += static_cast<int> (filter->getFilterOrder() / 2) * (factor / inputRate);
    }

    return delay;
}

#if JUCE_LINUX || JUCE_BSD
String PasswdUserName()
{
    passwd entry {};
    passwd* found = nullptr;
    // The reentrant lookup stores the entry's strings in this buffer; a failed or empty lookup
    // falls back to the logon name.
    std::vector<char> buffer (16384);

    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return SystemStats::getLogonName();

    // The full name is the first comma-separated field of the GECOS entry.
    const auto fullName = String::fromUTF8 (entry.pw_gecos != nullptr ? entry.pw_gecos : "")
                              .upToFirstOccurrenceOf (",", false, false)
                              .trim();

    if (fullName.isNotEmpty())
        return fullName;

    // An empty full name falls back to the login name, and only a missing login name falls back to
    // the logon name.
    return entry.pw_name != nullptr ? String::fromUTF8 (entry.pw_name) : SystemStats::getLogonName();
}
#endif
} // namespace

AudioProcessor::BusesProperties AudioProcessorVelmora::DeclaredBuses()
{
    AudioProcessor::BusesProperties buses;

    // JUCE's LV2 wrapper marks inactive inputs optional and then reads them unchecked:
    // a host that leaves them unconnected would crash the plug-in.
    if (PluginHostType::getPluginLoadedAs() != AudioProcessor::wrapperType_LV2)
        buses = buses.withInput ("Input", AudioChannelSet::stereo(), false);

    // Hosts that honour bus defaults give an inactive output no channel at all.
    return buses.withOutput ("Output", AudioChannelSet::stereo(), true);
}

AudioProcessorVelmora::AudioProcessorVelmora()
    : AudioProcessor (DeclaredBuses())
{
}

AudioProcessorVelmora::~AudioProcessorVelmora() = default;

//==============================================================================
void AudioProcessorVelmora::InitOversampling (int numChannels)
{
    // Compared with the factor the current oversampler was built for, so a new OversamplingFactor
    // takes effect on the next call. With the defaults (factor 1, active 1) and no oversampler
    // yet, neither test fires and nothing is built.
    const bool factorChanged = OversamplingFactor != static_cast<int32> (ActiveOversamplingFactor);
    // Only growth forces a rebuild; fewer channels or smaller blocks keep using the larger
    // oversampler.
    const bool outgrown = Oversampler != nullptr
                          && (numChannels > OversamplerChannels || MaxOversamplingBlock > OversamplerBlockSize);

    if (! factorChanged && ! outgrown)
        return;

    ActiveOversamplingFactor = static_cast<float> (OversamplingFactor);
    BuildOversampler (numChannels);
}

void AudioProcessorVelmora::BuildOversampler (int numChannels)
{
    // The old oversampler is destroyed before the new one is made, so both never exist at once.
    Oversampler.reset();

    size_t stages = 0;

    // Counts halvings down to 1: factor 8 gives 3 stages, 6 gives 2 (6, then 3), and 1 or less
    // gives none.
    for (auto factor = OversamplingFactor; factor >= 2; factor /= 2)
        ++stages;

    // Kept at least 1 so the oversampler is never sized for zero channels or samples;
    // InitOversampling compares against these sizes.
    OversamplerChannels = jmax (1, numChannels);
    OversamplerBlockSize = std::max<int64> (1, MaxOversamplingBlock);

    // Half-band equiripple FIR at maximum quality without integer latency, the filter set
    // DownPathDelay assumes.
    Oversampler = std::make_unique<dsp::Oversampling<float>> (static_cast<size_t> (OversamplerChannels), stages,
                                                              dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true, false);
    Oversampler->initProcessing (static_cast<size_t> (OversamplerBlockSize));

    // Tells the host only when the whole-sample latency changed.
    const auto latency = static_cast<int> (Oversampler->getLatencyInSamples());
    setLatencySamples (latency);
    // The latency counts host samples, so times 2^stages it is the whole path's delay in
    // oversampled samples. Subtracting the down path's own share leaves how long rendered sound
    // must wait. Example: 20 host samples with 2 stages is 80; with a down path delay of 30 the
    // rendered delay is 50.
    RenderedSoundDelay = jmax (0, latency * (1 << stages) - DownPathDelay (stages));
}

//==============================================================================
void AudioProcessorVelmora::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rejected rate leaves the previous one, so LastSampleRate stays in the accepted range
    // (96000 until a host sends one).
    if (IsAcceptedSampleRate (sampleRate))
        LastSampleRate = sampleRate;

    // Only records the size; the next InitOversampling rebuilds when this exceeds the built block
    // size.
    if (maximumExpectedSamplesPerBlock > 0)
        MaxOversamplingBlock = maximumExpectedSamplesPerBlock;
}

void AudioProcessorVelmora::releaseResources()
{
    // Clears the filters' history but keeps the allocation, so the next block starts from silence
    // without a rebuild.
    if (Oversampler != nullptr)
        Oversampler->reset();
}

void AudioProcessorVelmora::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    ScopedNoDenormals noDenormals;

    // Clears every channel from the input count upwards, so outputs with no matching input carry
    // no leftover data; with no input bus declared (LV2) the count is 0 and the whole buffer is
    // cleared.
    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

//==============================================================================
void AudioProcessorVelmora::AddPreset (const char* name, const char* settings)
{
    Presets.push_back ({ String::fromUTF8 (name), String::fromUTF8 (settings) });
}

void AudioProcessorVelmora::AddDefaultPresetIfEmpty()
{
    // Makes sure at least one program, "Default" with empty settings, exists before any program
    // query is answered.
    if (Presets.empty())
        AddPreset ("Default", "");
}

int AudioProcessorVelmora::getNumPrograms()
{
    AddDefaultPresetIfEmpty();
    return jmax (1, static_cast<int> (Presets.size()));
}

int AudioProcessorVelmora::getCurrentProgram()
{
    return CurrentProgram;
}

void AudioProcessorVelmora::setCurrentProgram (int index)
{
    // Stores any index unchecked; getProgramName answers an out-of-range index with an empty name.
    CurrentProgram = index;
}

const String AudioProcessorVelmora::getProgramName (int index)
{
    AddDefaultPresetIfEmpty();

    // Hosts ask for the current program's name, and that index may be anything.
    if (! isPositiveAndBelow (index, static_cast<int> (Presets.size())))
        return {};

    return Presets[static_cast<size_t> (index)].Name;
}

void AudioProcessorVelmora::changeProgramName (int, const String&)
{
    // The new name is ignored; the call only makes sure the default program exists.
    AddDefaultPresetIfEmpty();
}

//==============================================================================
String AudioProcessorVelmora::DawFromPath (const String& executablePath)
{
    const auto components = SplitAtSlashes (executablePath.replaceCharacter ('\\', '/'));
    const int count = components.size();
    // Keeps the later half of the components, always dropping the first and keeping the last:
    // "/usr/bin/host" splits into "", "usr", "bin", "host", first is 2, and the result is
    // "bin/host". A bare name or an empty path gives an empty string.
    const int first = jmax (1, jmin (count - 1, count / 2));

    if (count <= first)
        return {};

    StringArray tail;
    tail.addArray (components, first);
    return tail.joinIntoString ("/");
}

String AudioProcessorVelmora::CurrentUserName()
{
   #if JUCE_LINUX || JUCE_BSD
    return PasswdUserName();
   #else
    return SystemStats::getFullUserName();
   #endif
}

void AudioProcessorVelmora::RefreshInformationalAttributes()
{
    StateAttributes["plugin"] = "Gorlan";
    StateAttributes["pluginversion"] = "284";
    // A fresh stamp, which KeepDateWhenUnchanged may replace with the last one.
    StateAttributes[dateAttribute] = CurrentUtcStamp();
    StateAttributes["daw"] = DawFromPath (File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    // Uses the host's current rate from the base class, not LastSampleRate.
    StateAttributes["samplerate"] = SampleRateText (getSampleRate());
    StateAttributes["username"] = CurrentUserName();
}

std::unique_ptr<XmlElement> AudioProcessorVelmora::CreateStateElement()
{
    auto state = std::make_unique<XmlElement> (settingsTag);

    // Parameters come first, in getParameters order. Those that are not
    // AudioProcessorParameterWithID, or have an empty ID, are not saved.
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            if (withId->getParameterID().isEmpty())
                continue;

            state->setAttribute (withId->getParameterID(), FormatParameterValue (withId->getValue()));
            // A loaded state leaves parameter values in StateAttributes; erasing them keeps the
            // loop below from overwriting the current value with the loaded one.
            StateAttributes.erase (withId->getParameterID());
        }
    }

    // The other attributes follow in the map's sorted key order, including unknown ones carried
    // over from the last loaded state.
    for (const auto& [name, value] : StateAttributes)
        state->setAttribute (name, value);

    return state;
}

void AudioProcessorVelmora::KeepDateWhenUnchanged (XmlElement& state)
{
    if (LastState != nullptr)
    {
        const auto lastDate = LastState->getStringAttribute (dateAttribute);

        // Only a last state with a date can lend it. If everything else matches, the old date goes
        // into both the element and StateAttributes, so repeated saves of an unchanged processor
        // give the same bytes.
        if (lastDate.isNotEmpty() && SameApartFromDate (state, *LastState))
        {
            state.setAttribute (dateAttribute, lastDate);
            StateAttributes[dateAttribute] = lastDate;
        }
    }

    // Recorded after the date decision, so the next comparison is against what was actually
    // written.
    LastState = std::make_unique<XmlElement> (state);
}

void AudioProcessorVelmora::getStateInformation (MemoryBlock& destData)
{
    RefreshInformationalAttributes();
    auto state = CreateStateElement();
    KeepDateWhenUnchanged (*state);
    // The binary form puts the text's length at byte 4 and the text from byte 8, which is where
    // SavedStateVetting reads them on load.
    copyXmlToBinary (*state, destData);
}

void AudioProcessorVelmora::ApplyParameterValues (const XmlElement& state)
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

        if (withId == nullptr || withId->getParameterID().isEmpty())
            continue;

        const auto& id = withId->getParameterID();
        // A present attribute is read as the framework's number reader would, so "abc" gives 0 and
        // "1.5" later clamps to 1. An absent one re-applies the parameter's current value.
        const double value = state.hasAttribute (id) ? SavedStateVetting::ReadNumber (state.getStringAttribute (id))
                                                     : static_cast<double> (withId->getValue());
        // setValue does not notify the host.
        withId->setValue (ClampToUnit (value));
    }
}

void AudioProcessorVelmora::StoreAttributes (const XmlElement& state)
{
    // Replaces rather than merges, so attributes from an earlier load do not survive this one.
    StateAttributes.clear();

    for (int i = 0; i < state.getNumAttributes(); ++i)
    {
        const auto name = state.getAttributeName (i);
        const auto value = state.getAttributeValue (i);

        // Empty names or values are dropped. Parameter values are stored too, and
        // CreateStateElement filters them out again.
        if (name.isNotEmpty() && value.isNotEmpty())
            StateAttributes.insert_or_assign (name, value);
    }
}

void AudioProcessorVelmora::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    // Vetted before parsing because the framework's reader trusts its input. Any rejection returns
    // without touching parameters, attributes or LastState.
    if (! SavedStateVetting::IsPlainStateText (data, sizeInBytes))
        return;

    auto state = getXmlFromBinary (data, sizeInBytes);

    // The root tag is matched without regard to case, and text cut short before the root's end is
    // refused.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (settingsTag)
        || ! SavedStateVetting::IsCompleteState (data, sizeInBytes, *state))
        return;

    // Parameters first, then attributes. Keeping the loaded element as LastState lets a save that
    // changes nothing reuse its date.
    ApplyParameterValues (*state);
    StoreAttributes (*state);
    LastState = std::move (state);
}

} // namespace juce
