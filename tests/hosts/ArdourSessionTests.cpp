// Plays the built LV2 in a real DAW: Ardour's headless Lua session tool on its dummy audio
// backend, with the plug-in on a MIDI track, the track's peak meter, an LV2 preset carrying a
// saved state, and a session saved, closed and opened again.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#ifndef GORLAN_LV2_BUNDLE
 #define GORLAN_LV2_BUNDLE ""
#endif
#ifndef GORLAN_ARDOUR_LUA
 #define GORLAN_ARDOUR_LUA ""
#endif

namespace
{
constexpr auto pluginUri = "urn:velmora:gorlan";
constexpr auto presetLabel = "Gorlan quiet";
constexpr auto trackName = "Gorlan";

// The output gain is 1.41 v³ of the normalised volume: a quarter instead of the default half
// lowers every level by 20 log10 (1/8).
constexpr double defaultVolume = 0.5;
constexpr double quietVolume = 0.25;
const double quietDropDb = 60.0 * std::log10 (quietVolume / defaultVolume);

// Helpers every run shares. A note is played through the track's own MIDI input; the meter's
// held maximum is reset and then read on the process thread's schedule, hence the short waits.
constexpr auto luaPrelude = R"lua(
AudioEngine:set_backend ("None (Dummy)", "", "")

local function Wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

local function Send (track, bytes)
  local parser = ARDOUR.RawMidiParser ()
  for _, byte in ipairs (bytes) do
    if parser:process_byte (byte) then
      track:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
    end
  end
end

-- The highest peak on either output channel since the last reset, in dBFS.
local function Peak (meter)
  local peak = -math.huge
  for channel = 0, 1 do
    peak = math.max (peak, meter:meter_level (channel, ARDOUR.MeterType.MeterMaxPeak))
  end
  return peak
end

-- Holds note 48 at velocity 100 for half a second on the instrument's track; prints the peak
-- while held and the peak a second after the release.
function PlayNote (name)
  local track = Session:route_by_name (TrackName):to_track ():to_midi_track ()
  local meter = track:peak_meter ()
  Wait (0.2)
  meter:reset_max ()
  Wait (0.1)
  Send (track, { 0x90, 48, 100 })
  Wait (0.5)
  print (string.format ("level %s-held %.3f", name, Peak (meter)))
  Send (track, { 0x80, 48, 0 })
  Wait (1.0)
  meter:reset_max ()
  Wait (0.2)
  print (string.format ("level %s-released %.3f", name, Peak (meter)))
end
)lua";

constexpr auto luaCreateSession = R"lua(
create_session (SessionFolder, "gorlan", 48000)
local midi, audio = ARDOUR.DataType ("midi"), ARDOUR.DataType ("audio")
local tracks = Session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), false,
                                       ARDOUR.PluginInfo (), nil, nil, 1, TrackName,
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local instrument = ARDOUR.LuaAPI.new_plugin (Session, PluginUri, ARDOUR.PluginType.LV2, "")
assert (not instrument:isnil (), "no LV2 plug-in " .. PluginUri)
assert (tracks:front ():add_processor_by_index (instrument, 0, nil, true) == 0, "plug-in not added")

PlayNote ("default")

local plugin = instrument:to_insert ():plugin (0)
local preset = plugin:preset_by_label (PresetLabel)
assert (preset and preset.valid, "no preset " .. PresetLabel)
assert (plugin:load_preset (preset), "preset not loaded")

PlayNote ("preset")

Session:save_state ("")
close_session ()
)lua";

constexpr auto luaReopenSession = R"lua(
assert (load_session (SessionFolder, "gorlan"), "session not opened")
PlayNote ("reopened")
close_session ()
)lua";

juce::String LuaString (const juce::String& text)
{
    return "[==[" + text + "]==]";
}

// The instrument's saved state as JUCE's LV2 wrapper stores it: the XML-in-binary blob in
// JUCE's own "size.chars" base64, under the plug-in's StateString property.
juce::String QuietStateString()
{
    juce::XmlElement settings ("settings");
    settings.setAttribute ("volume", juce::String (quietVolume, 4));
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (settings, blob);
    return blob.toBase64Encoding();
}

constexpr auto turtlePrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

void WritePresetBundle (const juce::File& bundle)
{
    bundle.createDirectory();
    bundle.getChildFile ("manifest.ttl")
        .replaceWithText (juce::String (turtlePrefixes) + "<quiet.ttl>\n    a pset:Preset ;\n    lv2:appliesTo <"
                          + pluginUri + "> ;\n    rdfs:seeAlso <quiet.ttl> .\n");
    bundle.getChildFile ("quiet.ttl")
        .replaceWithText (juce::String (turtlePrefixes) + "<>\n    a pset:Preset ;\n    lv2:appliesTo <" + pluginUri
                          + "> ;\n    rdfs:label \"" + presetLabel + "\" ;\n    state:state [\n        <" + pluginUri
                          + ":StateString> \"" + QuietStateString() + "\"\n    ] .\n");
}

class ArdourSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every build with plug-ins has Ardour from setup.sh.
        if (juce::String (GORLAN_LV2_BUNDLE).isEmpty())
            GTEST_SKIP() << "LV2 plug-in not built (configure with -DGORLAN_BUILD_PLUGIN=ON)";

       #ifdef GORLAN_SANITIZED
        // A sanitized plug-in takes the sanitizer runtime from its host, and Ardour has none.
        GTEST_SKIP() << "Ardour cannot load a sanitized plug-in";
       #endif

        const juce::File bundle (GORLAN_LV2_BUNDLE);
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        ASSERT_TRUE (juce::File (GORLAN_ARDOUR_LUA).existsAsFile())
            << "ardour7-lua not found (" << GORLAN_ARDOUR_LUA << "): run scripts/setup.sh";

        ASSERT_TRUE (Folder.createDirectory());
        ASSERT_TRUE (Home().createDirectory());
        ASSERT_TRUE (Plugins().createDirectory());
        ASSERT_TRUE (bundle.copyDirectoryTo (Plugins().getChildFile (bundle.getFileName())));
        WritePresetBundle (PresetBundle());
    }

    void TearDown() override { Folder.deleteRecursively(); }

    juce::File Home() const { return Folder.getChildFile ("home"); }
    juce::File Plugins() const { return Folder.getChildFile ("lv2"); }
    juce::File PresetBundle() const { return Plugins().getChildFile ("gorlan-presets.lv2"); }

    // Runs one Lua script in a fresh ardour7-lua with nothing of the user's (home, settings,
    // plug-ins) in reach; returns everything it printed.
    juce::String RunArdour (const juce::String& body) const
    {
        const auto script = Folder.getChildFile ("run.lua");
        script.replaceWithText ("SessionFolder = " + LuaString (Folder.getChildFile ("session").getFullPathName())
                                + "\nTrackName = " + LuaString (trackName)
                                + "\nPluginUri = " + LuaString (pluginUri)
                                + "\nPresetLabel = " + LuaString (presetLabel) + "\n" + luaPrelude + body);

        const auto home = Home().getFullPathName();
        juce::ChildProcess ardour;
        const juce::StringArray command { "timeout", "--kill-after=10", "120", "env",
                                          "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                          "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                                          "LV2_PATH=" + Plugins().getFullPathName(), GORLAN_ARDOUR_LUA,
                                          script.getFullPathName() };

        if (! ardour.start (command))
            return "could not start ardour7-lua";

        return ardour.readAllProcessOutput();
    }

    // The "level NAME VALUE" lines a run printed, by name.
    static std::map<std::string, double> Levels (const juce::String& output)
    {
        std::map<std::string, double> levels;

        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");
            if (words.size() == 3 && words[0] == "level")
                levels[words[1].toStdString()] = std::strtod (words[2].toRawUTF8(), nullptr);
        }

        return levels;
    }

    const juce::File Folder { juce::File::createTempFile ("gorlan-ardour-test") };
};

TEST_F (ArdourSession, NotePlaysAndStopsAndPresetStateLowersItThroughSaveAndReopen)
{
    const auto created = RunArdour (luaCreateSession);
    // Without the preset, only the session's own saved plug-in state can make it quiet again.
    ASSERT_TRUE (PresetBundle().deleteRecursively());
    const auto reopened = RunArdour (luaReopenSession);
    auto levels = Levels (created);
    levels.merge (Levels (reopened));
    ASSERT_EQ (levels.size(), 6u) << created << reopened;

    // Default note: a saw swinging ±1, a velocity-100 envelope peak of 0.89 (-1 dB) and the
    // default output gain of 1.41 × 0.5³ (-15 dB) put it near -16 dBFS, give or take what the
    // low-pass removes and the bass boost adds; -30 leaves room for both.
    EXPECT_GT (levels["default-held"], -30.0) << created;

    // The release takes 0.03 s per e-fold: a second later nothing is left.
    for (const auto* name : { "default-released", "preset-released", "reopened-released" })
        EXPECT_LT (levels[name], -90.0) << name << "\n" << created << reopened;

    // The volume is a plain gain after everything that shapes the note, so the drop is exact
    // but for the voice's random start phase, which moves a note's peak by a few tenths of a dB.
    EXPECT_NEAR (levels["preset-held"] - levels["default-held"], quietDropDb, 1.0) << created;
    EXPECT_NEAR (levels["reopened-held"] - levels["default-held"], quietDropDb, 1.0) << created << reopened;
}
} // namespace
