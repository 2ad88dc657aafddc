/*
 * Loads one VST3 or LV2 bundle and makes instances of its plug-in. Construction, destruction and
 * each NewInstance run their work through PluginHostThread. The JUCE runtime and format manager
 * live in optionals, so they are created and destroyed there too. Load checks the path, picks the
 * format by extension, registers it and picks the plug-in description. MakeInstance creates an
 * instance from that description and insists on MIDI input and a stereo main output.
 */
#include "PluginBinary.h"

#include "PathBytes.h"
#include "PluginHostThread.h"
#include "RenderError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
// Looking a bundle path up as a URI first, JUCE's LV2 hosting makes lilv print a
// misleading "invalid URI" error before it finds the plug-in by its path.
class ScopedQuietErrorStream
{
public:
    // Flushing first sends text that is already buffered to the real stream before the swap.
    ScopedQuietErrorStream()
    {
        std::fflush (stderr);
        const int nothing = ::open ("/dev/null", O_WRONLY);

        // When /dev/null cannot be opened nothing is redirected, and Saved stays -1, so the
        // destructor does nothing.
        if (nothing >= 0)
        {
            Saved = ::dup (STDERR_FILENO);
            ::dup2 (nothing, STDERR_FILENO);
            ::close (nothing);
        }
    }

    ~ScopedQuietErrorStream()
    {
        if (Saved < 0)
            return;

        // Flushing again discards what was written while quieted, so it does not appear after
        // stderr is restored.
        std::fflush (stderr);
        ::dup2 (Saved, STDERR_FILENO);
        ::close (Saved);
    }

    // A copy would restore and close the same saved descriptor twice.
    ScopedQuietErrorStream (const ScopedQuietErrorStream&) = delete;
    ScopedQuietErrorStream& operator= (const ScopedQuietErrorStream&) = delete;

private:
    int Saved = -1;
};

void CheckBundlePath (const juce::File& bundle)
{
    // An empty File is what the caller passes when there is no bundle to host.
    if (bundle == juce::File())
        throw RenderError ("no plug-in to host: this build made no VST3 bundle; name one with --plugin");

    struct stat info {};

    // stat takes the raw bytes, so a name that is not UTF-8 is still found.
    if (::stat (PathBytes::Bytes (bundle).c_str(), &info) != 0)
        throw RenderError ("plug-in not found: '" + bundle.getFullPathName() + "': " + SystemReason (errno));

    // Printable changes a name only when it holds escaped bytes, that is, when the name is not
    // UTF-8.
    if (PathBytes::Printable (bundle.getFullPathName()) != bundle.getFullPathName())
        throw RenderError ("cannot load '" + bundle.getFullPathName() + "': JUCE's plug-in hosting takes only paths "
                           "written in UTF-8");
}

juce::AudioPluginFormat* CreateFormatFor (const juce::File& bundle)
{
    // The extension alone picks the format. The format manager takes ownership of the format once
    // addFormat is called.
    if (bundle.hasFileExtension ("vst3"))
        return new juce::VST3PluginFormat();

    // This program scans no LV2 folder (Lv2FolderScan.h): the bundle named is the only one it knows.
    if (bundle.hasFileExtension ("lv2"))
        return new juce::LV2PluginFormat();

    throw RenderError ("'" + bundle.getFullPathName() + "' is not a VST3 or LV2 bundle (.vst3 or .lv2)");
}

juce::PluginDescription FindInstrument (juce::AudioPluginFormat& format, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;

    {
        // Scoped to the lookup alone, so errors raised later still reach stderr.
        const ScopedQuietErrorStream quiet;
        format.findAllTypesForFile (found, bundle.getFullPathName());
    }

    if (found.isEmpty())
        throw RenderError ("no " + format.getName() + " plug-in found in '" + bundle.getFullPathName() + "'");

    // The first plug-in marked as an instrument wins; with none, the first one found is used.
    for (const auto* description : found)
        if (description->isInstrument)
            return *description;

    return *found.getFirst();
}

bool UseStereoOutputOnly (juce::AudioPluginInstance& plugin)
{
    // Turns off every input bus, keeps only the first output bus as stereo and turns off the rest.
    // The result is false when there is no output bus, the layout is refused, or the main bus does
    // not end up with two channels.
    auto layout = plugin.getBusesLayout();

    for (auto& input : layout.inputBuses)
        input = juce::AudioChannelSet::disabled();

    for (int i = 0; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = i == 0 ? juce::AudioChannelSet::stereo()
                                                     : juce::AudioChannelSet::disabled();

    return ! layout.outputBuses.isEmpty() && plugin.setBusesLayout (layout)
           && plugin.getMainBusNumOutputChannels() == 2;
}
} // namespace

PluginBinary::PluginBinary (const juce::File& bundle) : BundleFile (bundle)
{
    PluginHostThread::Run ([&]
    {
        // The runtime is set up before the format manager, which depends on it.
        JuceRuntime.emplace();
        FormatManager.emplace();

        try
        {
            Load();
        }
        catch (...)
        {
            // The destructor does not run when the constructor throws, so a failed Load tears down
            // the runtime here, on the hosting thread.
            Unload();
            throw;
        }
    });
}

PluginBinary::~PluginBinary()
{
    PluginHostThread::Run ([this] { Unload(); });
}

void PluginBinary::Load()
{
    CheckBundlePath (BundleFile);
    auto* format = CreateFormatFor (BundleFile);
    FormatManager->addFormat (format);
    Lv2 = BundleFile.hasFileExtension ("lv2");
    Description = FindInstrument (*format, BundleFile);
}

void PluginBinary::Unload()
{
    // Tears down in reverse order of creation: the formats before the runtime they need.
    FormatManager.reset();
    JuceRuntime.reset();
}

std::unique_ptr<juce::AudioPluginInstance> PluginBinary::NewInstance (double sampleRate, int blockSize)
{
    // Result runs MakeInstance on the hosting thread and hands its instance, or its exception,
    // back to the caller.
    return PluginHostThread::Result ([&] { return MakeInstance (sampleRate, blockSize); });
}

std::unique_ptr<juce::AudioPluginInstance> PluginBinary::MakeInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = FormatManager->createPluginInstance (Description, sampleRate, blockSize, error);

    if (instance == nullptr)
        throw RenderError ("cannot load '" + BundleFile.getFullPathName() + "': " + error);

    if (! instance->acceptsMidi())
        throw RenderError ("'" + Description.name + "' takes no MIDI, so it cannot play a MIDI file");

    if (! UseStereoOutputOnly (*instance))
        throw RenderError ("'" + Description.name + "' offers no stereo output");

    return instance;
}
} // namespace gorlan::render
