#pragma once

// Reads what a 64-bit ELF shared object asks of and offers to the dynamic linker, from its
// section table, as the loader of a host's system will see it.
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class ElfFile
{
public:
    explicit ElfFile (const juce::File& binary);

    // Empty unless the file is a readable 64-bit ELF file.
    std::string Problem() const { return problem; }

    std::vector<std::string> NeededLibraries() const;   // DT_NEEDED
    std::vector<std::string> NeededVersions() const;    // symbol versions required, e.g. GLIBCXX_3.4.30
    std::vector<std::string> ExportedSymbols() const;   // defined global and weak dynamic symbols

private:
    std::vector<std::string> SectionStrings (unsigned type, size_t entrySize, size_t nameOffset,
                                             bool (*keep) (const char* entry)) const;
    const char* StringAt (size_t stringSection, size_t offset) const;

    juce::MemoryBlock file;
    std::vector<char> sectionTable;   // Elf64_Shdr entries
    size_t sectionCount = 0;
    std::string problem;
};
