#include "OutputFiles.h"

#include "InterruptCleanup.h"
#include "PathBytes.h"
#include "RenderError.h"
#include "SystemError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
constexpr int randomLength = 6;
constexpr int attempts = 100;

void keepPermissions (const juce::File& replacement, const juce::File& original)
{
    struct stat info {};

    if (::stat (PathBytes::bytes (original).c_str(), &info) == 0)
        ::chmod (PathBytes::bytes (replacement).c_str(), info.st_mode & 07777);
}

size_t longestName (const juce::File& folder)
{
    const auto limit = ::pathconf (PathBytes::bytes (folder).c_str(), _PC_NAME_MAX);
    return limit > 0 ? (size_t) limit : 255;
}

std::string randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;

    for (int i = 0; i < randomLength; ++i)
        text += letters[juce::Random::getSystemRandom().nextInt ((int) sizeof (letters) - 1)];

    return text;
}

// ".song.wav.x7k2q9", with as much of the destination's name as the limit leaves room for.
std::string temporaryName (const std::string& name, size_t limit)
{
    const auto room = limit > (size_t) randomLength + 2 ? limit - randomLength - 2 : 0;
    return "." + name.substr (0, juce::jmin (name.size(), room)) + "." + randomPart();
}
} // namespace

OutputFiles::~OutputFiles()
{
    for (const auto& file : staged)
    {
        ::unlink (PathBytes::bytes (file.temporary).c_str());
        InterruptCleanup::remove (file.temporary);
    }
}

juce::File OutputFiles::stage (const juce::File& destination)
{
    const auto folder = destination.getParentDirectory();
    const auto folderBytes = PathBytes::bytes (folder);
    const auto name = PathBytes::encode (destination.getFileName());
    const auto limit = longestName (folder);
    int error = 0;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // A name the folder's path leaves too little room for gets the shortest temporary name.
        const auto candidate = temporaryName (error == ENAMETOOLONG ? std::string() : name, limit);
        const auto path = folderBytes + "/" + candidate;
        const auto temporary = juce::File (PathBytes::decode (path));
        struct stat existing {};

        if (::lstat (path.c_str(), &existing) == 0)
        {
            error = EEXIST;
            continue;
        }

        // Known to the signal handler before it exists, so that no moment leaves it behind.
        InterruptCleanup::add (temporary);
        const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;

        if (descriptor >= 0)
        {
            ::close (descriptor);
            staged.push_back ({ temporary, destination });
            return temporary;
        }

        InterruptCleanup::remove (temporary);

        if (error != EEXIST && (error != ENAMETOOLONG || attempt > 0))
            break;
    }

    throw RenderError ("cannot write '" + destination.getFullPathName() + "': " + systemReason (error));
}

void OutputFiles::commit()
{
    for (const auto& file : staged)
    {
        keepPermissions (file.temporary, file.destination);

        if (std::rename (PathBytes::bytes (file.temporary).c_str(), PathBytes::bytes (file.destination).c_str()) != 0)
            throw RenderError ("cannot write '" + file.destination.getFullPathName() + "': " + systemReason (errno));

        InterruptCleanup::remove (file.temporary);
    }

    staged.clear();
}
} // namespace gorlan::render
