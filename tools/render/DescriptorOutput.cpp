/*
 * Wraps a POSIX descriptor as a JUCE output stream that remembers the first system error, and
 * writes whole memory blocks through it. One constructor opens the file itself and closes it on
 * destruction; the other borrows a descriptor. The write method loops until every byte is out,
 * flush syncs only owned files, and the free WriteWholeFile functions turn any recorded failure
 * into a RenderError.
 */
#include "DescriptorOutput.h"

#include "PathBytes.h"
#include "RenderError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace gorlan::render
{
DescriptorOutput::DescriptorOutput (const juce::File& file)
    : Descriptor (::open (PathBytes::Bytes (file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      Owned (true)
{
    // A failed open leaves Descriptor negative and Error set, so later writes do nothing and
    // Failure reports why.
    if (Descriptor < 0)
        Fail();
}

DescriptorOutput::DescriptorOutput (int descriptorToUse) : Descriptor (descriptorToUse), Owned (false) {}

DescriptorOutput::~DescriptorOutput()
{
    if (Owned && Descriptor >= 0)
        ::close (Descriptor);
}

bool DescriptorOutput::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    // The loop stops on the first recorded error, so after a failed open or an earlier failure
    // every write returns false without touching the descriptor.
    while (numBytes > 0 && Error.isEmpty())
    {
        const auto written = ::write (Descriptor, bytes, numBytes);

        // EINTR is retried. A short write advances by what was taken: 100 of 300 bytes leaves 200
        // for the next pass.
        if (written < 0 && errno != EINTR)
        {
            Fail();
        }
        else if (written > 0)
        {
            bytes += written;
            numBytes -= (size_t) written;
            Position += written;
        }
    }

    return Error.isEmpty();
}

bool DescriptorOutput::setPosition (juce::int64 newPosition)
{
    if (::lseek (Descriptor, (off_t) newPosition, SEEK_SET) < 0)
        return false;

    Position = newPosition;
    return true;
}

void DescriptorOutput::flush()
{
    // Borrowed descriptors such as standard output are not synced.
    if (Owned && Error.isEmpty() && ::fsync (Descriptor) != 0)
        Fail();
}

void DescriptorOutput::Fail()
{
    // Only the first failure's reason is kept; later calls leave it as it is.
    if (Error.isEmpty())
        Error = SystemReason (errno);
}
} // namespace gorlan::render

namespace gorlan::render
{
void WriteWholeFile (const juce::MemoryBlock& data, DescriptorOutput& stream, const juce::String& target)
{
    if (stream.write (data.getData(), data.getSize()))
        stream.flush();

    // This is checked even when write failed, since flush is then skipped and the reason comes
    // from write.
    if (stream.Failure().isNotEmpty())
        throw RenderError (WithReason ("cannot write " + target, stream.Failure()));
}

void WriteWholeFile (const juce::MemoryBlock& data, const juce::File& file, const juce::File& target)
{
    DescriptorOutput stream (file);
    WriteWholeFile (data, stream, "'" + target.getFullPathName() + "'");
}
} // namespace gorlan::render
