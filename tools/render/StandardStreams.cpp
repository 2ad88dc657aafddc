/*
 * Fills any of descriptors 0 to 2 that is closed with /dev/null and remembers whether standard
 * output was one of them. WhyOutputUnusable later gives the reason, if any, why standard output
 * cannot take a streamed file.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
bool OutputWasClosed = false;

bool IsOpen (int descriptor)
{
    // fcntl fails with EBADF only for a closed descriptor; any other failure counts as open.
    return ::fcntl (descriptor, F_GETFD) != -1 || errno != EBADF;
}
} // namespace

void StandardStreams::Secure()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    {
        if (IsOpen (descriptor))
            continue;

        if (descriptor == STDOUT_FILENO)
            OutputWasClosed = true;

        // open() takes the lowest free number: this one, as the lower ones are open by now.
        const int placeholder = ::open ("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);

        // If open returns some other number, dup2 moves it into place and the extra descriptor is
        // closed.
        if (placeholder >= 0 && placeholder != descriptor)
        {
            ::dup2 (placeholder, descriptor);
            ::close (placeholder);
        }
    }
}

juce::String StandardStreams::WhyOutputUnusable (const juce::String& option)
{
    // Needed because, after Secure, a closed standard output is /dev/null and would pass the
    // checks below.
    if (OutputWasClosed)
        return option + ": standard output is closed";

    const int flags = ::fcntl (STDOUT_FILENO, F_GETFL);

    // O_ACCMODE isolates the access mode; a read-only standard output cannot take the WAV.
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
        return option + ": standard output is not open for writing";

    if (::isatty (STDOUT_FILENO) != 0)
        return option + ": standard output is a terminal; send it to a file or a program";

    return {};
}
} // namespace gorlan::render
