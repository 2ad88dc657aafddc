/*
 * Loads the whole shared object into memory, checks that its header is a 64-bit ELF header, and
 * copies its section header table once, so later queries walk the sections without reading the
 * disk again. If the constructor recorded a problem, every query returns an empty list. Header,
 * symbol and dynamic entries are copied into local structs with memcpy rather than read through
 * cast pointers. Names are copied out as std::string.
 */
#include "ElfFile.h"

#include <elf.h>

#include <cstring>

namespace
{
template <typename T>
bool Read (const juce::MemoryBlock& file, size_t offset, T& value)
{
    // The offset is checked first so the subtraction cannot wrap. For example, a 100-byte file,
    // offset 96 and an 8-byte T leave 4 bytes, which is too few.
    if (offset > file.getSize() || file.getSize() - offset < sizeof (T))
        return false;

    std::memcpy (&value, static_cast<const char*> (file.getData()) + offset, sizeof (T));
    return true;
}

template <typename T>
T Copy (const char* bytes)
{
    T value {};
    std::memcpy (&value, bytes, sizeof (T));
    return value;
}

// A DT_NEEDED entry keeps the library name's string-table offset in d_un, which SectionStrings
// reads.
bool IsNeeded (const char* entry) { return Copy<Elf64_Dyn> (entry).d_tag == DT_NEEDED; }

bool IsExported (const char* entry)
{
    const auto symbol = Copy<Elf64_Sym> (entry);
    const auto binding = ELF64_ST_BIND (symbol.st_info);
    // Keeps only named symbols that are defined in this file and bound globally or weakly, so
    // imports and locals are dropped.
    return symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0 && (binding == STB_GLOBAL || binding == STB_WEAK);
}
} // namespace

ElfFile::ElfFile (const juce::File& binary)
{
    Elf64_Ehdr header {};

    // e_shentsize must equal sizeof (Elf64_Shdr), because the table is later indexed with that
    // size.
    if (! binary.loadFileAsData (file) || ! Read (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
    {
        problem = "not a 64-bit ELF file";
        return;
    }

    sectionCount = header.e_shnum;
    // With e_shnum zero the table is empty and every query returns nothing.
    sectionTable.resize (sectionCount * sizeof (Elf64_Shdr));

    if (header.e_shoff > file.getSize() || file.getSize() - header.e_shoff < sectionTable.size())
        problem = "section table cut short";
    else
        std::memcpy (sectionTable.data(), static_cast<const char*> (file.getData()) + header.e_shoff, sectionTable.size());
}

const char* ElfFile::StringAt (size_t stringSection, size_t offset) const
{
    const auto strings = Copy<Elf64_Shdr> (sectionTable.data() + stringSection * sizeof (Elf64_Shdr));

    // A bad offset gives a placeholder name instead of failing the whole list.
    if (offset >= strings.sh_size || strings.sh_offset + strings.sh_size > file.getSize())
        return "(name out of range)";

    return static_cast<const char*> (file.getData()) + strings.sh_offset + offset;
}

// The names of the fixed-size entries of every section of one type that pass keep.
std::vector<std::string> ElfFile::SectionStrings (unsigned type, size_t entrySize, size_t nameOffset,
                                                  bool (*keep) (const char*)) const
{
    std::vector<std::string> names;

    for (size_t i = 0; problem.empty() && i < sectionCount; ++i)
    {
        const auto section = Copy<Elf64_Shdr> (sectionTable.data() + i * sizeof (Elf64_Shdr));

        // sh_link names the string table that the entries point into; a section whose link or data
        // lies outside the file is skipped.
        if (section.sh_type != type || section.sh_link >= sectionCount || section.sh_offset + section.sh_size > file.getSize())
            continue;

        // A trailing partial entry is ignored.
        for (size_t offset = section.sh_offset; offset + entrySize <= section.sh_offset + section.sh_size; offset += entrySize)
        {
            const auto* entry = static_cast<const char*> (file.getData()) + offset;

            if (keep (entry))
                names.emplace_back (StringAt (section.sh_link, Copy<Elf64_Word> (entry + nameOffset)));
        }
    }

    return names;
}

std::vector<std::string> ElfFile::NeededLibraries() const
{
    return SectionStrings (SHT_DYNAMIC, sizeof (Elf64_Dyn), offsetof (Elf64_Dyn, d_un), IsNeeded);
}

std::vector<std::string> ElfFile::ExportedSymbols() const
{
    return SectionStrings (SHT_DYNSYM, sizeof (Elf64_Sym), offsetof (Elf64_Sym, st_name), IsExported);
}

// Each library's record (Elf64_Verneed) chains the versions it must provide (Elf64_Vernaux).
std::vector<std::string> ElfFile::NeededVersions() const
{
    std::vector<std::string> versions;

    for (size_t i = 0; problem.empty() && i < sectionCount; ++i)
    {
        const auto section = Copy<Elf64_Shdr> (sectionTable.data() + i * sizeof (Elf64_Shdr));

        if (section.sh_type != SHT_GNU_verneed || section.sh_link >= sectionCount)
            continue;

        Elf64_Verneed library {};

        // vn_next and vna_next are byte offsets from the current record, and zero ends the chain.
        // A record past the end of the file also stops the loop.
        for (size_t at = section.sh_offset; Read (file, at, library); at += library.vn_next)
        {
            Elf64_Vernaux version {};

            for (size_t v = at + library.vn_aux; Read (file, v, version); v += version.vna_next)
            {
                versions.emplace_back (StringAt (section.sh_link, version.vna_name));
                if (version.vna_next == 0)
                    break;
            }

            if (library.vn_next == 0)
                break;
        }
    }

    return versions;
}
