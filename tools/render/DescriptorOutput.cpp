#include "DescriptorOutput.h"

#include "PathBytes.h"
#include "RenderError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace gorlan::render
{
DescriptorOutput::DescriptorOutput (const juce::File& file)
    : descriptor (::open (PathBytes::bytes (file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      owned (true)
{
    if (descriptor < 0)
        fail();
}

DescriptorOutput::DescriptorOutput (int descriptorToUse) : descriptor (descriptorToUse), owned (false) {}

DescriptorOutput::~DescriptorOutput()
{
    if (owned && descriptor >= 0)
        ::close (descriptor);
}

bool DescriptorOutput::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0 && error.isEmpty())
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0 && errno != EINTR)
        {
            fail();
        }
        else if (written > 0)
        {
            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }
    }

    return error.isEmpty();
}

bool DescriptorOutput::setPosition (juce::int64 newPosition)
{
    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
        return false;

    position = newPosition;
    return true;
}

void DescriptorOutput::flush()
{
    if (owned && error.isEmpty() && ::fsync (descriptor) != 0)
        fail();
}

void DescriptorOutput::fail()
{
    if (error.isEmpty())
        error = systemReason (errno);
}
} // namespace gorlan::render
