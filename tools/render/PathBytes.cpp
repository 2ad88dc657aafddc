/*
 * Carries file names as JUCE strings without losing bytes that are not UTF-8. Decode walks raw
 * bytes, keeps each valid UTF-8 sequence as text and turns each other byte into one code point
 * from U+DC80 to U+DCFF. Encode reverses that, Printable shows those bytes as hex for messages,
 * and WorkingFolder and FromArgument build files through Decode. A name that goes through Decode
 * and then Encode comes back as the same bytes.
 */
#include "PathBytes.h"

#include "RenderError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace gorlan::render
{
namespace
{
// A byte b that is not part of valid UTF-8 becomes EscapeBase + b. Bytes below 0x80 are always
// valid on their own, so only U+DC80 to U+DCFF are ever produced.
constexpr juce::juce_wchar EscapeBase = 0xdc00;

bool IsContinuation (unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence starting here (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
size_t ValidSequence (const unsigned char* bytes, size_t available)
{
    const auto first = bytes[0];

    if (first < 0x80)
        return 1;

    size_t length = 0;
    // The first byte alone decides the length, and the second byte's range rules out what the
    // first cannot: after 0xe0 it must be at least 0xa0 (no overlong form), after 0xed at most
    // 0x9f (no surrogate), after 0xf0 at least 0x90, and after 0xf4 at most 0x8f (nothing past
    // U+10FFFF). The leads 0x80 to 0xc1 and 0xf5 and above fall to the final else.
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte

    if (first >= 0xc2 && first <= 0xdf)      length = 2;
    else if (first == 0xe0)                  { length = 3; low = 0xa0; }
    else if (first == 0xed)                  { length = 3; high = 0x9f; }
    else if (first >= 0xe1 && first <= 0xef) length = 3;
    else if (first == 0xf0)                  { length = 4; low = 0x90; }
    else if (first == 0xf4)                  { length = 4; high = 0x8f; }
    else if (first >= 0xf1 && first <= 0xf3) length = 4;
    else                                     return 0;

    // Testing the length first keeps a sequence cut off by the end of the buffer from reading past
    // it; such a sequence counts as invalid.
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;

    // The second byte already lies inside 0x80 to 0xbf, so only the bytes from the third on need
    // the continuation test.
    for (size_t i = 2; i < length; ++i)
        if (! IsContinuation (bytes[i]))
            return 0;

    return length;
}

// Encodes one code point without validating it. For example U+00E9 gives 0xc0 | (0xe9 >> 6) =
// 0xc3, then 0x80 | 0x29 = 0xa9.
void AppendUtf8 (std::string& out, juce::juce_wchar c)
{
    const auto code = (juce::uint32) c;

    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}

bool IsEscapedByte (juce::juce_wchar c) { return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xff; }
} // namespace

juce::String PathBytes::Decode (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    juce::String name;
    // Each input byte turns into at most one escape, which takes three bytes as UTF-8, so this
    // covers the worst case.
    name.preallocateBytes (length * 3);

    for (size_t i = 0; i < length;)
    {
        // For "caf\xe9.mid", 'c', 'a' and 'f' are one byte each. At 0xe9 the lead asks for 3 bytes
        // but the next byte '.' lies below 0x80, so 0xe9 becomes U+DCE9 and decoding goes on with
        // ".mid".
        if (const auto sequence = ValidSequence (bytes + i, length - i); sequence > 0)
        {
            name += juce::String::fromUTF8 (text + i, (int) sequence);
            i += sequence;
        }
        else
        {
            name += (juce::juce_wchar) (EscapeBase + bytes[i]);
            ++i;
        }
    }

    return name;
}

std::string PathBytes::Encode (const juce::String& name)
{
    std::string bytes;
    bytes.reserve ((size_t) name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // U+DCE9 goes back to the single byte 0xe9; every other character is written as UTF-8,
        // which restores the valid sequences Decode kept.
        if (IsEscapedByte (c))
            bytes += (char) (c - EscapeBase);
        else
            AppendUtf8 (bytes, c);
    }

    return bytes;
}

juce::String PathBytes::Printable (const juce::String& text)
{
    juce::String shown;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (IsEscapedByte (c))
        {
            char hex[8];
            // U+DCE9 is shown as "\xE9". The buffer holds those four characters and the
            // terminator.
            std::snprintf (hex, sizeof (hex), "\\x%02X", (unsigned) (c - EscapeBase));
            shown += hex;
        }
        else
        {
            shown += c;
        }
    }

    return shown;
}

juce::File PathBytes::WorkingFolder()
{
    std::vector<char> buffer (PATH_MAX);

    // getcwd fails with ERANGE when the buffer is too small. The buffer doubles from PATH_MAX, and
    // any other error, or a buffer past 1 MiB, throws.
    while (::getcwd (buffer.data(), buffer.size()) == nullptr)
    {
        if (errno != ERANGE || buffer.size() > 1024 * 1024)
            throw RenderError ("cannot tell the working folder: " + SystemReason (errno));

        buffer.resize (buffer.size() * 2);
    }

    // Decoding keeps a working folder whose name is not UTF-8 intact for later Bytes calls.
    return juce::File (Decode (std::string (buffer.data())));
}

// Joined by hand: JUCE's getChildFile would take a name starting with '~' for a home folder.
juce::File PathBytes::FromArgument (const juce::String& path)
{
    if (path.startsWithChar ('/'))
        return juce::File (path);

    // Trimming the trailing slash keeps the root folder from producing "//name": "/" gives "" +
    // "/" + path.
    return juce::File (WorkingFolder().getFullPathName().trimCharactersAtEnd ("/") + "/" + path);
}
} // namespace gorlan::render
