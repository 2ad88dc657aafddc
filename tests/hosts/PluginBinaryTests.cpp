// The built plug-in binaries load on any desktop Linux: a host whose system lacks a library the
// binary names simply leaves the plug-in out of its scan, without a word. So each binary may name
// only the C and C++ runtimes and the libraries the framework needs everywhere; it asks the
// system's C++ runtime for no version (an older libstdc++ would refuse it), the C library for none
// newer than Debian 12's, and shows the host nothing but its format's entry points.
// GORLAN_VST3_BUNDLE and GORLAN_LV2_BUNDLE in the environment point the checks at an installed or
// unpacked copy, an arm64 one too.
#include "BundleUnderTest.h"
#include "ElfFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::set<std::string> EveryDesktopHas = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0", "ld-linux-x86-64.so.2",
    "ld-linux-aarch64.so.1", "libstdc++.so.6", "libgcc_s.so.1",
    // the framework's own: fonts, images, compression (X11 it opens at run time)
    "libfreetype.so.6", "libfontconfig.so.1", "libpng16.so.16", "libjpeg.so.62", "libz.so.1",
};

// Debian 12's C library, the oldest the plug-ins promise to load on (Raspberry Pi OS 12 included).
const std::pair<int, int> OldestGlibc { 2, 36 };

// "GLIBC_2.34" as { 2, 34 }; anything else named GLIBC_ (GLIBC_PRIVATE) as newer than every release.
std::pair<int, int> GlibcVersion (const std::string& name)
{
    int major = 0;
    int minor = 0;
    if (std::sscanf (name.c_str(), "GLIBC_%d.%d", &major, &minor) != 2)
        return { 999, 0 };
    return { major, minor };
}

struct Bundle
{
    std::string Format;
    std::string Path;
    std::set<std::string> EntryPoints;
};

std::vector<Bundle> Bundles()
{
    std::vector<Bundle> bundles;
#ifdef GORLAN_VST3_BUNDLE
    bundles.push_back ({ "VST3", BundleUnderTest ("VST3", GORLAN_VST3_BUNDLE), { "GetPluginFactory", "ModuleEntry", "ModuleExit" } });
#endif
#ifdef GORLAN_LV2_BUNDLE
    bundles.push_back ({ "LV2", BundleUnderTest ("LV2", GORLAN_LV2_BUNDLE), { "lv2_descriptor", "lv2ui_descriptor" } });
#endif
    return bundles;
}

juce::File ModuleOf (const Bundle& bundle)
{
    const auto binaries = juce::File (bundle.Path).findChildFiles (juce::File::findFiles, true, "*.so");
    EXPECT_EQ (binaries.size(), 1) << bundle.Format << " bundle " << bundle.Path;
    return binaries.isEmpty() ? juce::File() : binaries[0];
}
} // namespace

class PluginBinaries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Bundles().empty())
            GTEST_SKIP() << "built without the plug-ins";
    }

    // check (bundle, module) for each bundle's module, once it reads as an ELF file.
    template <typename Check>
    static void ForEachModule (Check check)
    {
        for (const auto& bundle : Bundles())
        {
            const ElfFile module (ModuleOf (bundle));
            ASSERT_EQ (module.Problem(), "") << bundle.Format;
            check (bundle, module);
        }
    }
};

#ifdef GORLAN_SANITIZED
// A sanitized build keeps the shared C++ runtime and the default exports (see GorlanPortableModule.cmake),
// and its modules need the sanitizers' own libraries.
#define GORLAN_PORTABLE_TEST(name) TEST_F (PluginBinaries, DISABLED_##name)
#else
#define GORLAN_PORTABLE_TEST(name) TEST_F (PluginBinaries, name)
#endif

GORLAN_PORTABLE_TEST (NeedOnlyWhatEveryDesktopLinuxHas)
{
    ForEachModule ([] (const Bundle& bundle, const ElfFile& module)
                   {
                       const auto needed = module.NeededLibraries();
                       EXPECT_FALSE (needed.empty()) << bundle.Format;

                       for (const auto& library : needed)
                           EXPECT_TRUE (EveryDesktopHas.count (library) == 1) << bundle.Format << " needs " << library;
                   });
}

GORLAN_PORTABLE_TEST (AskTheSystemsCxxRuntimeForNoVersion)
{
    ForEachModule ([] (const Bundle& bundle, const ElfFile& module)
                   {
                       for (const auto& version : module.NeededVersions())
                       {
                           EXPECT_NE (version.rfind ("GLIBCXX_", 0), 0u) << bundle.Format << " needs " << version;
                           EXPECT_NE (version.rfind ("CXXABI_", 0), 0u) << bundle.Format << " needs " << version;
                       }

                       const auto needed = module.NeededLibraries();
                       EXPECT_EQ (std::count (needed.begin(), needed.end(), "libstdc++.so.6"), 0) << bundle.Format;
                       EXPECT_EQ (std::count (needed.begin(), needed.end(), "libgcc_s.so.1"), 0) << bundle.Format;
                   });
}

GORLAN_PORTABLE_TEST (AskForNoNewerCLibraryThanDebian12s)
{
    ForEachModule ([] (const Bundle& bundle, const ElfFile& module)
                   {
                       for (const auto& version : module.NeededVersions())
                       {
                           if (version.rfind ("GLIBC_", 0) == 0)
                           {
                               EXPECT_LE (GlibcVersion (version), OldestGlibc) << bundle.Format << " needs " << version;
                           }
                       }
                   });
}

GORLAN_PORTABLE_TEST (ExportOnlyTheirFormatsEntryPoints)
{
    ForEachModule ([] (const Bundle& bundle, const ElfFile& module)
                   {
                       const auto exported = module.ExportedSymbols();
                       EXPECT_EQ (std::set<std::string> (exported.begin(), exported.end()), bundle.EntryPoints)
                           << bundle.Format;
                       EXPECT_EQ (exported.size(), bundle.EntryPoints.size()) << bundle.Format;
                   });
}
