/*
 * Reads, checks, applies and captures the plug-in's own state, a JUCE XML-in-binary blob whose
 * root is <settings>. A state file may be that blob, a plain XML <settings> document, or a whole
 * VST3 host state whose IComponent part is unwrapped and stripped of JUCE's private trailer.
 * ApplyState and CaptureState reach the plug-in through the host's own state format: for VST3 a
 * minimal VST3PluginState wrapper, and for LV2 the base64 literal that is swapped within the
 * host's Turtle text.
 */
#include "PluginState.h"

#include "InputFile.h"
#include "ParameterSettings.h"
#include "RenderError.h"
#include "RenderOptions.h"

#include <cstring>
#include <optional>

namespace gorlan::render
{
namespace
{
const juce::String SettingsTag ("settings");
const juce::String Vst3StateTag ("VST3PluginState");
const juce::String Vst3ComponentTag ("IComponent");
const char* const JucePrivateDataMarker = "JUCEPrivateData";
const char* const BlobMarker = "VC2!"; // JUCE's XML-in-binary blob starts with it
// The four marker bytes, then a four-byte little-endian text length.
constexpr size_t BlobHeaderSize = 8;

// What the plug-in writes beside its parameters; it reads none of them back.
const juce::StringArray InformationalAttributes { "date_modified", "daw", "plugin", "pluginversion", "samplerate",
                                                  "username" };

// JUCE's VST3 plug-in wrapper appends its own data after the processor's blob:
// a zero int64, the private data, its size as int64, then the marker text.
juce::MemoryBlock WithoutJucePrivateData (const juce::MemoryBlock& componentState)
{
    const auto markerSize = std::strlen (JucePrivateDataMarker);
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*> (componentState.getData());

    // Too short for the marker and the two int64 fields, or no marker at the end: the state is
    // returned as it came.
    if (size < markerSize + 2 * sizeof (juce::uint64)
        || std::memcmp (bytes + size - markerSize, JucePrivateDataMarker, markerSize) != 0)
        return componentState;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - markerSize - sizeof (juce::uint64), sizeof (privateSize));
    // The size is stored little-endian just before the marker.
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto trailerSize = markerSize + 2 * sizeof (juce::uint64);

    // A stated size larger than what precedes the trailer cannot be right, so the state is kept
    // whole.
    if (privateSize > size - trailerSize)
        return componentState;

    // With 100 bytes, a 15-byte marker (trailer 15 + 16 = 31) and 20 private bytes, the first 49
    // bytes are the processor's blob.
    return { bytes, (size_t) (size - trailerSize - privateSize) };
}

// MemoryBlock's base64 form is "<size>.<text>"; the size is checked against the text
// so that a damaged file cannot ask for an absurd allocation.
std::optional<juce::MemoryBlock> FromJuceBase64 (const juce::String& text)
{
    const auto size = text.upToFirstOccurrenceOf (".", false, false);
    const auto encoded = text.fromFirstOccurrenceOf (".", false, false);
    juce::MemoryBlock block;

    // Each base64 character carries 6 bits, so 16 characters hold at most 12 bytes; the stated
    // size may exceed 16 * 6 / 8 by at most 3. Ten digits bound the number before it is parsed.
    if (! text.containsChar ('.') || size.isEmpty() || size.length() > 10 || ! size.containsOnly ("0123456789")
        || size.getLargeIntValue() > (juce::int64) encoded.length() * 6 / 8 + 3
        || ! block.fromBase64Encoding (text))
        return std::nullopt;

    return block;
}

std::unique_ptr<juce::XmlElement> Vst3HostState (const juce::MemoryBlock& hostState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    // Any other blob, or one that does not parse, gives nullptr.
    return xml != nullptr && xml->hasTagName (Vst3StateTag) ? std::move (xml) : nullptr;
}

std::optional<juce::MemoryBlock> ComponentStateOf (const juce::XmlElement& vst3State)
{
    const auto* component = vst3State.getChildByName (Vst3ComponentTag);
    const auto componentState = component != nullptr ? FromJuceBase64 (component->getAllSubText().trim())
                                                     : std::nullopt;

    if (! componentState.has_value())
        return std::nullopt;

    return WithoutJucePrivateData (*componentState);
}

juce::MemoryBlock Vst3HostStateFor (const juce::MemoryBlock& pluginState)
{
    // A host state holding only the component part is enough for the VST3 host to hand that part
    // to the plug-in.
    juce::XmlElement state (Vst3StateTag);
    state.createNewChildElement (Vst3ComponentTag)->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

// The plug-in takes its settings element whatever the case of the tag.
bool IsSettings (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (SettingsTag);
}

bool HasBlobMarker (const juce::MemoryBlock& data)
{
    return data.getSize() >= 4 && std::memcmp (data.getData(), BlobMarker, 4) == 0;
}

bool IsStateBlob (const juce::MemoryBlock& blob)
{
    // The marker alone is not enough: the XML must parse too, so a literal that merely starts with
    // "VC2!" is not taken.
    return HasBlobMarker (blob) && juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()) != nullptr;
}

juce::String Quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

// JUCE's blob: the marker, the text's length (the blob's size less 9), the text, a zero byte. A
// length that disagrees with the blob is damage, refused like any other.
std::unique_ptr<juce::XmlElement> BlobContents (const juce::MemoryBlock& blob, const juce::File& file, const juce::String& what)
{
    const auto size = blob.getSize();

    // Fewer than nine bytes cannot hold the header and the closing zero.
    if (size < BlobHeaderSize + 1)
        throw RenderError (Quoted (file) + " holds " + what + " cut short (" + juce::String ((juce::int64) size) + " bytes)");

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    const auto stated = juce::ByteOrder::littleEndianInt (bytes + 4);

    // A 60-byte blob must state 51 bytes of text (60 − 8 − 1) and end in a zero byte.
    if ((juce::uint64) stated != size - BlobHeaderSize - 1 || bytes[size - 1] != 0)
        throw RenderError (Quoted (file) + " holds " + what + " whose size field (" + juce::String ((juce::int64) stated)
                           + " bytes of text) disagrees with its length (" + juce::String ((juce::int64) (size - BlobHeaderSize - 1))
                           + " bytes of text and a closing zero): it is damaged");

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) size);

    if (xml == nullptr)
        throw RenderError (Quoted (file) + " holds " + what + " whose text is not an XML document: it is damaged");

    return xml;
}

void CheckHoldsAttributes (const juce::XmlElement& settings, const juce::File& file)
{
    if (settings.getNumChildElements() > 0)
        throw RenderError (Quoted (file) + ": a <settings> state holds its values as attributes, not as <"
                           + settings.getChildElement (0)->getTagName() + "> elements");
}

// The plug-in reads every parameter attribute as a number and clamps it, and ignores what it does
// not know: a state that relies on that is refused instead, naming the attribute.
void CheckAttributes (const juce::XmlElement& settings, const juce::StringArray& identifiers, const juce::File& file)
{
    for (int i = 0; i < settings.getNumAttributes(); ++i)
    {
        const auto name = settings.getAttributeName (i);
        const auto value = settings.getAttributeValue (i);

        // An exact-case identifier must carry a number from 0 to 1. ParseNumber's failure and
        // out-of-range values are refused alike.
        if (identifiers.contains (name))
        {
            const auto number = ParseNumber (value);

            if (! number.has_value() || *number < 0.0 || *number > 1.0)
                throw RenderError (Quoted (file) + ": " + name + "=\"" + value + "\" is not a value the state can hold; "
                                   "a state holds each parameter as a number from 0 to 1 (--set " + name
                                   + " takes a value as the parameter shows it)");
        }
        else if (identifiers.contains (name, true))
        {
            throw RenderError (Quoted (file) + ": attribute '" + name + "' is not a parameter; the identifiers are lower case ("
                               + name.toLowerCase() + ")");
        }
        else if (! InformationalAttributes.contains (name))
        {
            throw RenderError (Quoted (file) + ": attribute '" + name + "' is not one of the plug-in's settings ("
                               + identifiers.joinIntoString (", ") + "; and "
                               + InformationalAttributes.joinIntoString (", ") + ", which it writes for information)");
        }
    }
}

// JUCE's LV2 wrapper stores the blob as one string property, in the MemoryBlock
// base64 form "<size>.<text>", inside the Turtle document the host hands out.
juce::Range<int> Lv2StateLiteral (const juce::String& turtle)
{
    // Tries each quoted literal in turn and returns the first whose text decodes to a state blob.
    // The range leaves out the quotes, and an empty range means none was found.
    for (int quote = turtle.indexOfChar ('"'); quote >= 0; quote = turtle.indexOfChar (quote + 1, '"'))
    {
        const int start = quote + 1;
        const int end = turtle.indexOfChar (start, '"');

        if (end < 0)
            break;

        if (const auto blob = FromJuceBase64 (turtle.substring (start, end)); blob.has_value() && IsStateBlob (*blob))
            return { start, end };

        // The loop's step searches from end + 1, so a closing quote is never taken as an opening
        // one.
        quote = end;
    }

    return {};
}

juce::String Lv2HostText (HostedPlugin& plugin)
{
    juce::MemoryBlock hostState;
    // The LV2 host hands out its state as Turtle text.
    plugin.Processor().getStateInformation (hostState);
    return hostState.toString();
}

juce::MemoryBlock XmlDocumentAsBlob (const juce::MemoryBlock& data, const juce::File& file)
{
    juce::XmlDocument document (data.toString());
    const auto xml = document.getDocumentElement();

    if (xml == nullptr)
        throw RenderError (Quoted (file) + " is neither a state blob nor an XML document ("
                           + document.getLastParseError() + ")");

    if (! IsSettings (*xml))
        throw RenderError (Quoted (file) + " holds a <" + xml->getTagName() + "> document, not a <settings> state");

    CheckHoldsAttributes (*xml, file);
    juce::MemoryBlock blob;
    // Converting the parsed document to a blob gives callers one form whichever kind of file was
    // read.
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

juce::MemoryBlock CheckedBlob (const juce::MemoryBlock& blob, const juce::File& file)
{
    const auto xml = BlobContents (blob, file, "a state blob");

    if (! IsSettings (*xml))
        throw RenderError (Quoted (file) + " holds a state blob without <settings>");

    CheckHoldsAttributes (*xml, file);
    return blob;
}
} // namespace

juce::MemoryBlock ReadStateFile (const juce::File& file)
{
    // The read is bounded by MostStateFileBytes, so an oversized file is refused before it is
    // parsed.
    const auto data = InputFile::Read (file, "state file", MostStateFileBytes);

    if (data.isEmpty())
        throw RenderError ("state file " + Quoted (file) + " is empty");

    // Without the blob marker the file can only be XML text.
    if (! HasBlobMarker (data))
        return XmlDocumentAsBlob (data, file);

    const auto outer = BlobContents (data, file, "a state blob");

    if (outer->hasTagName (Vst3StateTag))
    {
        // A saved VST3 host state holds the plug-in's part as base64 inside IComponent, with
        // JUCE's trailer removed.
        const auto componentState = ComponentStateOf (*outer);

        if (! componentState.has_value())
            throw RenderError (Quoted (file) + " is a VST3 host state without the plug-in's part");

        return CheckedBlob (*componentState, file);
    }

    // Otherwise the file itself must be the plug-in's blob.
    return CheckedBlob (data, file);
}

void CheckStateValues (HostedPlugin& plugin, const juce::MemoryBlock& pluginState, const juce::File& file)
{
    // Only a blob that parses is checked here; one that does not parse passes through unchecked.
    const auto settings = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    if (settings != nullptr)
        CheckAttributes (*settings, ParameterIdentifiers (plugin), file);
}

void ApplyState (HostedPlugin& plugin, const juce::MemoryBlock& pluginState)
{
    if (! plugin.IsLv2())
    {
        // VST3 hosting accepts only its own host-state format, so the plug-in's blob is wrapped
        // first.
        const auto hostState = Vst3HostStateFor (pluginState);
        plugin.Processor().setStateInformation (hostState.getData(), (int) hostState.getSize());
        return;
    }

    // The current Turtle text serves as a template: only the state literal is replaced, so the
    // rest of what the host expects is kept.
    auto turtle = Lv2HostText (plugin);
    const auto literal = Lv2StateLiteral (turtle);

    if (literal.isEmpty())
        throw RenderError ("cannot find where this LV2 plug-in keeps its state");

    turtle = turtle.replaceSection (literal.getStart(), literal.getLength(), pluginState.toBase64Encoding());
    plugin.Processor().setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
}

juce::MemoryBlock CaptureState (HostedPlugin& plugin)
{
    if (plugin.IsLv2())
    {
        const auto turtle = Lv2HostText (plugin);
        const auto literal = Lv2StateLiteral (turtle);

        if (literal.isEmpty())
            throw RenderError ("cannot find the plug-in's state in what the LV2 host saved");

        // Lv2StateLiteral returns only a range whose text FromJuceBase64 already decoded, so the
        // optional holds a value here.
        return *FromJuceBase64 (turtle.substring (literal.getStart(), literal.getEnd()));
    }

    juce::MemoryBlock hostState;
    plugin.Processor().getStateInformation (hostState);
    const auto vst3State = Vst3HostState (hostState);
    // The component part comes back without JUCE's private trailer, the same form ReadStateFile
    // returns.
    const auto componentState = vst3State != nullptr ? ComponentStateOf (*vst3State) : std::nullopt;

    if (! componentState.has_value())
        throw RenderError ("cannot find the plug-in's state in what the VST3 host saved");

    return *componentState;
}
} // namespace gorlan::render
