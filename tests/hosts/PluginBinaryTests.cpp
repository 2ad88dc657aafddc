// The built plug-in binaries load on any desktop Linux: a host whose system lacks a library the
// binary names simply leaves the plug-in out of its scan, without a word. So each binary may name
// only the C and C++ runtimes and the libraries the framework needs everywhere.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::set<std::string> EveryDesktopHas = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0", "ld-linux-x86-64.so.2",
    "ld-linux-aarch64.so.1", "libstdc++.so.6", "libgcc_s.so.1",
    // the framework's own: fonts, images, compression (X11 it opens at run time)
    "libfreetype.so.6", "libfontconfig.so.1", "libpng16.so.16", "libjpeg.so.62", "libz.so.1",
};

template <typename T>
bool Read (const juce::MemoryBlock& file, size_t offset, T& value)
{
    if (offset > file.getSize() || file.getSize() - offset < sizeof (T))
        return false;

    std::memcpy (&value, static_cast<const char*> (file.getData()) + offset, sizeof (T));
    return true;
}

// The DT_NEEDED names of a 64-bit ELF shared object, read from its dynamic section.
std::vector<std::string> NeededLibraries (const juce::File& binary)
{
    juce::MemoryBlock file;
    Elf64_Ehdr header {};

    if (! binary.loadFileAsData (file) || ! Read (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64)
        return { "(not a 64-bit ELF file)" };

    std::vector<Elf64_Shdr> sections (header.e_shnum);

    for (size_t i = 0; i < sections.size(); ++i)
        if (! Read (file, header.e_shoff + i * header.e_shentsize, sections[i]))
            return { "(section table cut short)" };

    std::vector<std::string> needed;

    for (const auto& section : sections)
    {
        if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size())
            continue;

        const auto& strings = sections[section.sh_link];

        for (size_t offset = section.sh_offset; offset + sizeof (Elf64_Dyn) <= section.sh_offset + section.sh_size;
             offset += sizeof (Elf64_Dyn))
        {
            Elf64_Dyn entry {};

            if (Read (file, offset, entry) && entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size)
                needed.emplace_back (static_cast<const char*> (file.getData()) + strings.sh_offset + entry.d_un.d_val);
        }
    }

    return needed;
}

struct Bundle
{
    const char* Format;
    const char* Path;
};

const std::vector<Bundle> Bundles = {
#ifdef GORLAN_VST3_BUNDLE
    { "VST3", GORLAN_VST3_BUNDLE },
#endif
#ifdef GORLAN_LV2_BUNDLE
    { "LV2", GORLAN_LV2_BUNDLE },
#endif
};
} // namespace

TEST (PluginBinaries, NeedOnlyWhatEveryDesktopLinuxHas)
{
    if (Bundles.empty())
        GTEST_SKIP() << "built without the plug-ins";

    for (const auto& bundle : Bundles)
    {
        const auto binaries = juce::File (bundle.Path).findChildFiles (juce::File::findFiles, true, "*.so");
        ASSERT_EQ (binaries.size(), 1) << bundle.Format << " bundle " << bundle.Path;
        const auto needed = NeededLibraries (binaries[0]);

        EXPECT_FALSE (needed.empty()) << bundle.Format;

        for (const auto& library : needed)
            EXPECT_TRUE (EveryDesktopHas.count (library) == 1) << bundle.Format << " needs " << library;
    }
}
