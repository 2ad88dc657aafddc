/*
 * Resolves where an output path really writes and checks that no output collides with an input or
 * with another output. followLinks walks symbolic links one hop at a time with lstat and readlink,
 * up to mostLinksFollowed hops. writableDestination then checks the resolved path's folder and the
 * file itself. checkNoneShared compares each output with every input and with each earlier output
 * through FileIdentity. An existing file is matched by device and inode, and a file not yet
 * created is matched by its folder's real path plus its name.
 */
#include "OutputPath.h"

#include "PathBytes.h"
#include "RenderError.h"
#include "SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
constexpr int mostLinksFollowed = 40; // as the kernel allows

// Callers pass the requested path, so the message shows the name the user typed even when links
// led elsewhere.
RenderError cannotWrite (const juce::File& file, const juce::String& reason)
{
    return RenderError ("cannot write '" + file.getFullPathName() + "': " + reason);
}

// readlink does not end the text with a NUL, so its returned length bounds the decode. A relative
// target is joined to the link's own folder, e.g. a link /a/b/out pointing to x gives /a/b/x.
// Failure yields nullopt and leaves errno to the caller.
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

    // lstat examines the link itself. A path that is missing or is not a link ends the walk, so a
    // dangling link resolves to the target where a new file will be created.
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

    // Every allowed hop landed on another link, which is taken as a loop.
    throw cannotWrite (requested, "its symbolic links go round in a circle");
}

// Only reached for a path that is not a regular file, so the last return covers whatever type the
// checks above do not name.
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
        // exists is compared first, so an existing file never equals a missing one whatever their
        // paths.
        return exists == other.exists && (exists ? device == other.device && inode == other.inode : path == other.path);
    }
};

// Only the folder goes through realpath, since the file may not exist yet. When realpath fails,
// the folder path is kept as given.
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

    // stat follows links, so two links to one existing file share an inode and match.
    if (::stat (PathBytes::bytes (file).c_str(), &info) == 0)
        return { true, info.st_dev, info.st_ino, {} };

    // For a missing file, the links are followed first, so a link to a file still to be created
    // matches that file's own path; followLinks may throw here.
    return { false, 0, 0, realFolderPath (followLinks (file)) };
}

void checkDistinct (const NamedFile& output, const NamedFile& other)
{
    // The other path is added only when it is written differently, e.g. -o and --png both naming
    // out.png gives "it is the same file as --png".
    if (identityOf (output.file) == identityOf (other.file))
        throw RenderError ("cannot write '" + output.file.getFullPathName() + "' (" + output.role + "): it is the same file as "
                           + other.role + (other.file == output.file ? juce::String() : " '" + other.file.getFullPathName() + "'"));
}
} // namespace

juce::File writableDestination (const juce::File& requested)
{
    const auto destination = followLinks (requested);

    struct stat info {};

    // The folder is checked first, so a missing folder is reported as such instead of its ENOENT
    // being read as "a new file".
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

// Each pair is compared once: every output against all inputs, then against the outputs before it,
// so three outputs need three output-to-output checks.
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
} // namespace gorlan::render
