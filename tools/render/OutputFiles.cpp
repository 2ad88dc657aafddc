/*
 * Prepares output files so that a render replaces them whole or not at all. WritableDestination
 * resolves a requested path through its symbolic links and checks that it can be written.
 * CheckNoneShared refuses an output that is the same file as an input or as another output.
 * OutputFiles stages each destination as a hidden temporary file in the same folder, registered
 * with InterruptCleanup. The caller writes the temporary, then Commit renames each one over its
 * destination, and the destructor deletes every temporary still staged.
 */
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
constexpr int MostLinksFollowed = 40; // as the kernel allows
constexpr int RandomLength = 6;
constexpr int Attempts = 100;

RenderError CannotWrite (const juce::File& file, const juce::String& reason)
{
    return RenderError ("cannot write '" + file.getFullPathName() + "': " + reason);
}

std::optional<juce::File> LinkTarget (const juce::File& link)
{
    char target[PATH_MAX];
    const auto length = ::readlink (PathBytes::Bytes (link).c_str(), target, sizeof (target));

    if (length < 0)
        return std::nullopt;

    const auto text = PathBytes::Decode (target, (size_t) length);
    // A relative target is taken from the link's folder; trimming the slash keeps a link in the
    // root folder from giving "//name".
    return text.startsWithChar ('/') ? juce::File (text)
                                     : juce::File (link.getParentDirectory().getFullPathName().trimCharactersAtEnd ("/") + "/" + text);
}

juce::File FollowLinks (const juce::File& requested)
{
    auto path = requested;

    for (int i = 0; i < MostLinksFollowed; ++i)
    {
        struct stat info {};

        // Only the last path element is followed; a missing path or a non-link ends the walk, so a
        // dangling link yields its missing target.
        if (::lstat (PathBytes::Bytes (path).c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        const auto target = LinkTarget (path);

        if (! target.has_value())
            throw CannotWrite (requested, "its symbolic link cannot be read: " + SystemReason (errno));

        path = *target;
    }

    throw CannotWrite (requested, "its symbolic links go round in a circle");
}

juce::String KindOf (mode_t mode)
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
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    juce::String Path;

    bool operator== (const FileIdentity& other) const
    {
        // Existing files compare by device and inode, so two spellings or hard links of one file
        // match; missing ones compare by resolved path text.
        return Exists == other.Exists && (Exists ? Device == other.Device && Inode == other.Inode : Path == other.Path);
    }
};

juce::String RealFolderPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    const auto folder = file.getParentDirectory().getFullPathName();
    const auto* real = ::realpath (PathBytes::Encode (folder).c_str(), resolved);
    return (real != nullptr ? PathBytes::Decode (std::string (real)) : folder) + "/" + file.getFileName();
}

FileIdentity IdentityOf (const juce::File& file)
{
    struct stat info {};

    if (::stat (PathBytes::Bytes (file).c_str(), &info) == 0)
        return { true, info.st_dev, info.st_ino, {} };

    return { false, 0, 0, RealFolderPath (FollowLinks (file)) };
}

void CheckDistinct (const NamedFile& output, const NamedFile& other)
{
    if (IdentityOf (output.File) == IdentityOf (other.File))
        throw RenderError ("cannot write '" + output.File.getFullPathName() + "' (" + output.Role + "): it is the same file as "
                           + other.Role + (other.File == output.File ? juce::String() : " '" + other.File.getFullPathName() + "'"));
}

void KeepPermissions (const juce::File& replacement, const juce::File& original)
{
    struct stat info {};

    // The mask keeps the permission bits together with setuid, setgid and sticky; with no
    // original, the temporary keeps the mode it was created with.
    if (::stat (PathBytes::Bytes (original).c_str(), &info) == 0)
        ::chmod (PathBytes::Bytes (replacement).c_str(), info.st_mode & 07777);
}

size_t LongestName (const juce::File& folder)
{
    const auto limit = ::pathconf (PathBytes::Bytes (folder).c_str(), _PC_NAME_MAX);
    return limit > 0 ? (size_t) limit : 255;
}

std::string RandomPart()
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;

    for (int i = 0; i < RandomLength; ++i)
        text += Letters[juce::Random::getSystemRandom().nextInt ((int) sizeof (Letters) - 1)];

    return text;
}

// ".song.wav.x7k2q9", with as much of the destination's name as the limit leaves room for.
std::string TemporaryName (const std::string& name, size_t limit)
{
    // Eight bytes go to two dots and six random characters: a limit of 255 leaves 247 for the
    // name, 255 in all; a limit of 8 or less keeps none of it.
    const auto room = limit > (size_t) RandomLength + 2 ? limit - RandomLength - 2 : 0;
    return "." + name.substr (0, juce::jmin (name.size(), room)) + "." + RandomPart();
}
} // namespace

juce::File WritableDestination (const juce::File& requested)
{
    // The resolved path is returned so the later rename replaces the link's target, not the link.
    const auto destination = FollowLinks (requested);

    struct stat info {};

    if (::stat (PathBytes::Bytes (destination.getParentDirectory()).c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        throw CannotWrite (requested, "the folder does not exist");

    if (::stat (PathBytes::Bytes (destination).c_str(), &info) != 0)
    {
        if (errno != ENOENT) // a name too long for the system, a folder that cannot be searched
            throw CannotWrite (requested, SystemReason (errno));

        return destination; // a new file
    }

    if (! S_ISREG (info.st_mode))
        throw CannotWrite (requested, KindOf (info.st_mode) + ", not a regular file (-o - writes to standard output)");

    if (::access (PathBytes::Bytes (destination).c_str(), W_OK) != 0)
        throw CannotWrite (requested, SystemReason (errno));

    return destination;
}

void CheckNoneShared (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        for (const auto& input : inputs)
            CheckDistinct (outputs[i], input);

        // Each output is compared only with earlier ones, so every pair is checked once.
        for (size_t j = 0; j < i; ++j)
            CheckDistinct (outputs[i], outputs[j]);
    }
}

OutputFiles::~OutputFiles()
{
    for (const auto& file : Staged)
    {
        ::unlink (PathBytes::Bytes (file.Temporary).c_str());
        InterruptCleanup::Remove (file.Temporary);
    }
}

juce::File OutputFiles::Stage (const juce::File& destination)
{
    const auto folder = destination.getParentDirectory();
    const auto folderBytes = PathBytes::Bytes (folder);
    const auto name = PathBytes::Encode (destination.getFileName());
    const auto limit = LongestName (folder);
    int error = 0;

    for (int attempt = 0; attempt < Attempts; ++attempt)
    {
        // A name the folder's path leaves too little room for gets the shortest temporary name.
        const auto candidate = TemporaryName (error == ENAMETOOLONG ? std::string() : name, limit);
        const auto path = folderBytes + "/" + candidate;
        const auto temporary = juce::File (PathBytes::Decode (path));
        struct stat existing {};

        // An existing name, even a dangling link, is skipped; O_EXCL below still refuses one
        // created in between.
        if (::lstat (path.c_str(), &existing) == 0)
        {
            error = EEXIST;
            continue;
        }

        // Known to the signal handler before it exists, so that no moment leaves it behind.
        InterruptCleanup::Add (temporary);
        // Closed at once: the file only reserves the name, and the caller writes it by path; 0666
        // is narrowed by the umask.
        const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;

        if (descriptor >= 0)
        {
            ::close (descriptor);
            Staged.push_back ({ temporary, destination });
            return temporary;
        }

        InterruptCleanup::Remove (temporary);

        // Name clashes are retried; a name that is too long is retried only after the first
        // attempt; any other error ends the loop and is reported.
        if (error != EEXIST && (error != ENAMETOOLONG || attempt > 0))
            break;
    }

    throw RenderError ("cannot write '" + destination.getFullPathName() + "': " + SystemReason (error));
}

void OutputFiles::Commit()
{
    for (const auto& file : Staged)
    {
        // Copied before the rename so a replaced file keeps its mode; a new destination keeps the
        // temporary's.
        KeepPermissions (file.Temporary, file.Destination);

        // The temporary sits in the destination's folder, so the rename stays on one file system;
        // a failure throws with Staged intact, and the destructor unlinks what remains.
        if (std::rename (PathBytes::Bytes (file.Temporary).c_str(), PathBytes::Bytes (file.Destination).c_str()) != 0)
            throw RenderError ("cannot write '" + file.Destination.getFullPathName() + "': " + SystemReason (errno));

        InterruptCleanup::Remove (file.Temporary);
    }

    Staged.clear();
}
} // namespace gorlan::render
