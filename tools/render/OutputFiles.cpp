#include "OutputFiles.h"

#include "InterruptCleanup.h"
#include "PathBytes.h"
#include "RenderError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
constexpr int mostLinksFollowed = 40; // as the kernel allows
constexpr int randomLength = 6;
constexpr int attempts = 100;

RenderError cannotWrite (const juce::File& file, const juce::String& reason)
{
    return RenderError ("cannot write '" + file.getFullPathName() + "': " + reason);
}

std::optional<juce::File> linkTarget (const juce::File& link)
{
    char target[PATH_MAX];
    const auto length = ::readlink (PathBytes::bytes (link).c_str(), target, sizeof (target));

    if (length < 0)
        return std::nullopt;

    const auto text = PathBytes::decode (target, (size_t) length);
    return text.startsWithChar ('/') ? juce::File (text)
                                     : juce::File (link.getParentDirectory().getFullPathName().trimCharactersAtEnd ("/") + "/" + text);
}

juce::File followLinks (const juce::File& requested)
{
    auto path = requested;

    for (int i = 0; i < mostLinksFollowed; ++i)
    {
        struct stat info {};

        if (::lstat (PathBytes::bytes (path).c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        const auto target = linkTarget (path);

        if (! target.has_value())
            throw cannotWrite (requested, "its symbolic link cannot be read: " + systemReason (errno));

        path = *target;
    }

    throw cannotWrite (requested, "its symbolic links go round in a circle");
}

juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))  return "it is a folder";
    if (S_ISCHR (mode) || S_ISBLK (mode)) return "it is a device";
    if (S_ISFIFO (mode)) return "it is a FIFO (named pipe)";
    if (S_ISSOCK (mode)) return "it is a socket";
    return "it is not a regular file";
}

// Existing files by device and inode; new ones by their folder's real path and their name.
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    juce::String path;

    bool operator== (const FileIdentity& other) const
    {
        return exists == other.exists && (exists ? device == other.device && inode == other.inode : path == other.path);
    }
};

juce::String realFolderPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    const auto folder = file.getParentDirectory().getFullPathName();
    const auto* real = ::realpath (PathBytes::encode (folder).c_str(), resolved);
    return (real != nullptr ? PathBytes::decode (std::string (real)) : folder) + "/" + file.getFileName();
}

FileIdentity identityOf (const juce::File& file)
{
    struct stat info {};

    if (::stat (PathBytes::bytes (file).c_str(), &info) == 0)
        return { true, info.st_dev, info.st_ino, {} };

    return { false, 0, 0, realFolderPath (followLinks (file)) };
}

void checkDistinct (const NamedFile& output, const NamedFile& other)
{
    if (identityOf (output.file) == identityOf (other.file))
        throw RenderError ("cannot write '" + output.file.getFullPathName() + "' (" + output.role + "): it is the same file as "
                           + other.role + (other.file == output.file ? juce::String() : " '" + other.file.getFullPathName() + "'"));
}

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

juce::File writableDestination (const juce::File& requested)
{
    const auto destination = followLinks (requested);

    struct stat info {};

    if (::stat (PathBytes::bytes (destination.getParentDirectory()).c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        throw cannotWrite (requested, "the folder does not exist");

    if (::stat (PathBytes::bytes (destination).c_str(), &info) != 0)
    {
        if (errno != ENOENT) // a name too long for the system, a folder that cannot be searched
            throw cannotWrite (requested, systemReason (errno));

        return destination; // a new file
    }

    if (! S_ISREG (info.st_mode))
        throw cannotWrite (requested, kindOf (info.st_mode) + ", not a regular file (-o - writes to standard output)");

    if (::access (PathBytes::bytes (destination).c_str(), W_OK) != 0)
        throw cannotWrite (requested, systemReason (errno));

    return destination;
}

void checkNoneShared (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        for (const auto& input : inputs)
            checkDistinct (outputs[i], input);

        for (size_t j = 0; j < i; ++j)
            checkDistinct (outputs[i], outputs[j]);
    }
}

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
