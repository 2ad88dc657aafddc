#include "SavedStateVetting.h"

#include <locale>
#include <sstream>
#include <string_view>

namespace juce::SavedStateVetting
{
namespace
{
bool IsWellFormedUtf8 (std::string_view text) noexcept
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (uint8) text[i];
        size_t extra = 0;
        uint8 low = 0x80, high = 0xbf;

        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
        else
            return false;

        if (extra >= text.size() - i)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = (uint8) text[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }

        i += extra + 1;
    }

    return true;
}

// One of the five predefined entities, or a character reference to a character, with its semicolon.
bool IsPlainReference (std::string_view rest) noexcept
{
    for (const std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (rest.substr (0, name.size()) == name)
            return true;

    if (rest.empty() || rest[0] != '#')
        return false;

    const bool hex = rest.size() > 1 && rest[1] == 'x';
    const size_t first = hex ? 2 : 1;
    size_t i = first;
    uint32 code = 0;

    for (; i < rest.size() && i - first < 8; ++i)
    {
        const char c = rest[i];
        const int digit = c >= '0' && c <= '9'            ? c - '0'
                        : hex && c >= 'a' && c <= 'f'     ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F'     ? c - 'A' + 10
                                                          : -1;
        if (digit < 0)
            break;

        code = code * (hex ? 16u : 10u) + (uint32) digit;
    }

    return i > first && i < rest.size() && rest[i] == ';'
           && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

// The framework's XML reader trusts its input: it walks past the end of broken UTF-8 and of a
// character reference without its semicolon, loops forever on a processing instruction inside an
// element, turns document-type and unknown entities into markup, and recurses once per nested
// element. A saved state needs none of that, so only text free of it is handed over.
bool IsPlainXml (std::string_view text) noexcept
{
    constexpr int mostElements = 256;
    text = text.substr (0, text.find ('\0'));

    if (! IsWellFormedUtf8 (text))
        return false;

    int elements = 0;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '&' && ! IsPlainReference (text.substr (i + 1)))
            return false;

        if (text[i] != '<' || i + 1 >= text.size())
            continue;

        const auto rest = text.substr (i + 1);

        if (rest[0] == '?')
        {
            if (elements > 0)
                return false;
        }
        else if (rest[0] == '!')
        {
            if (rest.substr (0, 3) != "!--" && rest.substr (0, 8) != "![CDATA[")
                return false;
        }
        else if (rest[0] != '/' && ++elements > mostElements)
        {
            return false;
        }
    }

    return true;
}
} // namespace

bool IsPlainStateText (const void* data, int sizeInBytes) noexcept
{
    if (sizeInBytes <= 8)
        return true;

    const auto stored = (int) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));
    const auto length = jmin (sizeInBytes - 8, stored);
    return length <= 0 || IsPlainXml ({ static_cast<const char*> (data) + 8, (size_t) length });
}

// The framework's parser accepts a document that simply stops, so a cut-off state would
// load whatever values it still holds: the text must be whole and end with the root's end.
bool IsCompleteState (const void* data, int sizeInBytes, const XmlElement& root)
{
    const auto storedLength = static_cast<int> (ByteOrder::littleEndianInt (addBytesToPointer (data, 4)));

    if (storedLength <= 0 || storedLength > sizeInBytes - 8)
        return false;

    const auto text = String::fromUTF8 (static_cast<const char*> (data) + 8, storedLength).trimEnd();

    if (root.getNumChildElements() == 0 && text.endsWith ("/>"))
        return true;

    if (! text.endsWithChar ('>') || ! text.contains ("</"))
        return false;

    const auto closingTag = text.fromLastOccurrenceOf ("</", false, false).dropLastCharacters (1).trimEnd();
    return closingTag == root.getTagName();
}

// The number at the start of the text as the framework's reader takes it (sign, decimal digits,
// point, exponent; anything else reads as 0), without that reader's integer overflow on an
// exponent of ten or more digits.
double ReadNumber (const String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const auto isDigitAt = [&utf8] (size_t i) { return i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9'; };
    const auto isSignAt = [&utf8] (size_t i) { return i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'); };

    size_t end = isSignAt (0) ? 1 : 0;
    size_t digits = 0;

    for (; isDigitAt (end); ++end)
        ++digits;

    if (end < utf8.size() && utf8[end] == '.')
        for (++end; isDigitAt (end); ++end)
            ++digits;

    if (digits == 0)
        return 0.0;

    if (end < utf8.size() && (utf8[end] == 'e' || utf8[end] == 'E'))
    {
        auto exponentEnd = end + 1 + (isSignAt (end + 1) ? 1 : 0);

        if (isDigitAt (exponentEnd))
        {
            while (isDigitAt (exponentEnd))
                ++exponentEnd;
            end = exponentEnd;
        }
    }

    // Out of range, the stream gives the largest value of the sign, or 0.
    std::istringstream stream (utf8.substr (0, end));
    stream.imbue (std::locale::classic());
    double value = 0.0;
    stream >> value;
    return value;
}
} // namespace juce::SavedStateVetting
