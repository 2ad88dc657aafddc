/*
 * Reads a whole file or standard input into memory, refusing anything larger than a byte limit.
 * Read opens the file and rejects folders and oversized regular files from their stat size before
 * reading. Both entry points then hand the descriptor to ReadDescriptor. It uses ReadAll, which
 * grows the buffer in 64 kB chunks and stops once the limit is passed, and turns read errors and
 * overruns into RenderError messages.
 */
#include "InputFile.h"

#include "PathBytes.h"
#include "RenderError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
// Reads until the end or until more than limit bytes have come; returns false on a read error.
// expected: the size the file says it has, to read it into one allocation.
bool ReadAll (int descriptor, size_t limit, size_t expected, juce::MemoryBlock& data, bool& tooLarge)
{
    constexpr size_t Chunk = 64 * 1024;
    size_t filled = 0;
    tooLarge = false;
    // Starting at the expected size plus one chunk lets a regular file fit without growing: a 100
    // kB file under a 16 MB limit gets 164 kB.
    data.setSize (juce::jmin (expected, limit) + Chunk);

    for (;;)
    {
        // Doubling is capped at limit + Chunk + 1 bytes. While filled is at most limit, that
        // always leaves room for a full chunk, including the read that crosses the limit.
        if (data.getSize() < filled + Chunk)
            data.setSize (juce::jmin (2 * data.getSize(), limit + Chunk + 1));

        const auto got = ::read (descriptor, static_cast<char*> (data.getData()) + filled, Chunk);

        // An interrupted read is retried.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return false;

        if (got == 0)
            break;

        filled += (size_t) got;

        // One byte past the limit is enough to know the input is too large, so the rest is never
        // read.
        if (filled > limit)
        {
            tooLarge = true;
            break;
        }
    }

    // Trims the buffer to the bytes actually read.
    data.setSize (filled);
    return true;
}

RenderError TooLargeError (const juce::String& what, const juce::String& name, size_t limit)
{
    return RenderError (what + " " + name + " holds more than " + InputFile::DescribeSize (limit)
                        + ", the most gorlan-render reads (see --help)");
}

juce::MemoryBlock ReadDescriptor (int descriptor, const juce::String& what, const juce::String& name, size_t limit,
                                  size_t expected = 0)
{
    juce::MemoryBlock data;
    bool tooLarge = false;

    if (! ReadAll (descriptor, limit, expected, data, tooLarge))
        throw RenderError ("cannot read " + what + " " + name + ": " + SystemReason (errno));

    if (tooLarge)
        throw TooLargeError (what, name, limit);

    return data;
}

class Descriptor
{
public:
    explicit Descriptor (int fd) : Value (fd) {}
    // Closes the descriptor when Read returns or throws.
    ~Descriptor() { if (Value >= 0) ::close (Value); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    const int Value;
};
} // namespace

juce::String InputFile::DescribeSize (size_t bytes)
{
    // Whole megabytes print as MB and anything else as truncated kB: 16777216 gives "16 MB",
    // 1572864 gives "1536 kB".
    if (bytes % (1024 * 1024) == 0)
        return juce::String ((juce::int64) (bytes / (1024 * 1024))) + " MB";

    return juce::String ((juce::int64) (bytes / 1024)) + " kB";
}

juce::MemoryBlock InputFile::Read (const juce::File& file, const juce::String& what, size_t limit)
{
    const auto name = "'" + file.getFullPathName() + "'";
    const Descriptor descriptor (::open (PathBytes::Bytes (file).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));

    if (descriptor.Value < 0)
        throw RenderError ("cannot read " + what + " " + name + ": " + SystemReason (errno));

    struct stat info {};
    size_t expected = 0;

    // If fstat fails, these checks are skipped and ReadAll's limit alone bounds the data.
    if (::fstat (descriptor.Value, &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            throw RenderError ("cannot read " + what + " " + name + ": it is a folder");

        // Only a regular file's size is checked before reading; other kinds, such as pipes, are
        // bounded by ReadAll alone.
        if (S_ISREG (info.st_mode) && (juce::uint64) info.st_size > limit)
            throw TooLargeError (what, name, limit);

        if (S_ISREG (info.st_mode))
            expected = (size_t) info.st_size;
    }

    return ReadDescriptor (descriptor.Value, what, name, limit, expected);
}

juce::MemoryBlock InputFile::ReadStandardInput (const juce::String& what, size_t limit)
{
    // A terminal on standard input is refused before any read can block on it.
    if (::isatty (STDIN_FILENO) != 0)
        throw RenderError ("cannot read " + what + " from standard input: it is a terminal; send the file in with < or |");

    return ReadDescriptor (STDIN_FILENO, what, "from standard input", limit);
}
} // namespace gorlan::render
