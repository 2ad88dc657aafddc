#include "OutputFiles.h"

#include "InterruptCleanup.h"
#include "RenderError.h"
#include "SystemError.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace gorlan::render
{
namespace
{
void keepPermissions (const juce::File& replacement, const juce::File& original)
{
    struct stat info {};

    if (::stat (original.getFullPathName().toRawUTF8(), &info) == 0)
        ::chmod (replacement.getFullPathName().toRawUTF8(), info.st_mode & 07777);
}
} // namespace

OutputFiles::~OutputFiles()
{
    for (auto& file : staged)
    {
        const auto path = file->getFile();
        file.reset(); // deletes it
        InterruptCleanup::remove (path);
    }
}

juce::File OutputFiles::stage (const juce::File& destination)
{
    staged.push_back (std::make_unique<juce::TemporaryFile> (destination, juce::TemporaryFile::useHiddenFile));
    InterruptCleanup::add (staged.back()->getFile());
    return staged.back()->getFile();
}

void OutputFiles::commit()
{
    for (const auto& file : staged)
    {
        const auto& target = file->getTargetFile();
        keepPermissions (file->getFile(), target);

        if (std::rename (file->getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            throw RenderError ("cannot write '" + target.getFullPathName() + "': " + systemReason (errno));

        InterruptCleanup::remove (file->getFile());
    }

    staged.clear();
}
} // namespace gorlan::render
