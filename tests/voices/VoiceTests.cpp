/*
 * Exercises the synth voice through VoiceRig: eight SineWaveVoice objects share one
 * VoiceParameters record and one ModwheelValues, and they are added to the synthesiser inside a
 * SynthAudioSource. Tests queue MIDI in the rig, which swaps it into the source and renders whole
 * buffers, then read the voices' envelopes, phases, filter and smoothers back through their
 * accessors. The waveform laws are checked apart from rendering by calling
 * VoiceKernel::EvaluateWaveform on single values. The rig runs at eight times the host rate unless
 * SetRate changes it, and SetRate rescales the shared smoother steps. The allocation tests wrap
 * rendering in an AllocationCounter scope to count heap use inside one block.
 */
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "AllocationCounter.h"
#include "SineWaveVoice.h"
#include "SynthAudioSource.h"
#include "TestSupport.h"

namespace
{
constexpr double HostRate = 48000.0;
// The default rate is 384000 Hz, so Samples(0.003) is 1152 and Samples(0.007) is 2688.
constexpr double OversampledRate = 8.0 * HostRate;
constexpr int NumVoices = 8;
constexpr double Pi = juce::MathConstants<double>::pi;

// Eight voices sharing one record behind a real synthesiser, driven the way the processor drives it.
class VoiceRig
{
public:
    // Seeds 1000 + i make each voice's start-phase draws repeatable between rigs and different
    // between voices. numChannels fixes the buffer width that Render creates.
    explicit VoiceRig (double sampleRate = OversampledRate, int numChannels = 2)
        : NumChannels (numChannels)
    {
        // The neutral sound is written before any voice is created, so no voice ever sees a record
        // that has not been set.
        SetNeutralSound();

        for (int i = 0; i < NumVoices; ++i)
        {
            auto* voice = new juce::SineWaveVoice();
            voice->Parameters = &Params;
            voice->Modwheel = &Modwheel;
            voice->SeedRandom (1000 + i);
            // Voices keeps plain pointers for inspection; the voices themselves are handed to the
            // synthesiser.
            Voices[(size_t) i] = voice;
            Source.Synth.addVoice (voice);
        }

        Source.Synth.addSound (new juce::SineWaveSound());
        // As in the instrument: JUCE's voice stealing reallocates its candidate list on every steal.
        Source.Synth.setNoteStealingEnabled (false);
        // The rate is set last, once voices and sound exist, so prepareToPlay reaches every voice
        // and the smoother steps match it.
        SetRate (sampleRate);
    }

    void SetRate (double sampleRate)
    {
        Rate = sampleRate;
        Source.prepareToPlay (512, sampleRate);
        const auto rate = static_cast<float> (sampleRate);
        // Steps are per sample, so a full 0 to 1 pulse-width glide takes 0.25 s at any rate, and
        // the saw shape moves 40 units a second. At 384000 Hz the pulse step is about 1.04e-5.
        Params.PulseWidth.Step = 4.0f / rate;
        Params.SawShape.Step = 40.0f / rate;
    }

    // Each event is stamped at sample 0 of whichever block is rendered next.
    void NoteOn (int note, int velocity = 127)  { Pending.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0); }
    void NoteOff (int note)                     { Pending.addEvent (juce::MidiMessage::noteOff (1, note), 0); }
    void PitchWheel (int position)              { Pending.addEvent (juce::MidiMessage::pitchWheel (1, position), 0); }
    void Controller (int number, int value)     { Pending.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0); }

    // Hands the queued events to the source and renders the whole buffer; allocates nothing itself.
    void RenderInto (juce::AudioBuffer<float>& buffer)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Swapping hands the queue over without copying. Pending is left holding the buffer that
        // was cleared after the previous render, so it starts the next block empty.
        Source.MidiEvents.swapWith (Pending);
        Source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        // Clearing keeps the same events from being replayed in the next block.
        Source.MidiEvents.clear();
    }

    // Channel 0 of numSamples rendered samples (0 just delivers the queued events).
    std::vector<float> Render (int numSamples)
    {
        juce::AudioBuffer<float> buffer (NumChannels, numSamples);
        RenderInto (buffer);
        // A zero-length render still delivers note starts and controllers, and it returns an empty
        // vector.
        return numSamples > 0 ? std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples)
                              : std::vector<float>();
    }

    // On a fresh rig, tests read voice 0 as the voice that took the first note.
    juce::SineWaveVoice& Voice (int index = 0) { return *Voices[(size_t) index]; }

    int CountActiveVoices() const
    {
        int count = 0;
        for (auto* voice : Voices)
            count += voice->isVoiceActive() ? 1 : 0;
        return count;
    }

    // Rounds to the nearest sample; 0.02 s at 384000 Hz is 7680 samples.
    int Samples (double seconds) const { return static_cast<int> (std::lround (seconds * Rate)); }

    VoiceParameters Params;
    gorlan::ModwheelValues Modwheel;
    juce::MidiKeyboardState Keyboard;
    juce::SynthAudioSource Source { Keyboard };
    double Rate = OversampledRate;

private:
    // An open filter, a pure sine (Sine1 at a centred pulse width) and a slow amplitude decay.
    void SetNeutralSound()
    {
        // An open cutoff with EnvelopeDepth 0 keeps the filter fixed throughout a note.
        Params.Cutoff = 1.0f;
        Params.Resonance = 0.70710678f;
        Params.Decay = 0.3f;
        Params.Length = 5.0f;
        Params.EnvelopeDepth = 0.0f;
        Params.DecayNormalised = 0.0f;
        // In ExpectedChords, row 1 sounds a single oscillator at the played pitch.
        Params.Chord = 1;
        Params.Waveform = 4;
        // Target and Current are set together so nothing glides at note start.
        Params.PulseWidth.Target = Params.PulseWidth.Current = 0.5f;
        Params.SawShape.Target = Params.SawShape.Current = 1.0f;
        Params.Tuning = 0.0f;
    }

    int NumChannels;
    std::array<juce::SineWaveVoice*, NumVoices> Voices {};
    juce::MidiBuffer Pending;
};

// RMS over samples from index from to the end, so tests can leave the attack out.
double Rms (const std::vector<float>& samples, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double (samples[i]) * samples[i];
    return std::sqrt (sum / double (samples.size() - from));
}

// Note 69 is 440 Hz and tuning is added in semitones; note 57 gives 220 Hz.
double NoteHz (double note, double tuning = 0) { return 440.0 * std::pow (2.0, (note + tuning - 69.0) / 12.0); }
// 4096 steps to the semitone around 8192: position 0 gives 2^(-2/12), about 0.8909, and 12288
// gives one semitone up, about 1.0595.
double WheelRatio (int position)               { return std::pow (2.0, (position - 8192) / 4096.0 / 12.0); }
// 0 gives 20 Hz, 1 gives 20000 Hz, and 0.5 gives about 632.5 Hz.
double CutoffHz (double normalised)            { return 20.0 * std::pow (1000.0, normalised); }

//==============================================================================
struct PitchCase { int Note; float Tuning; int Wheel; };

// Lets gtest print a readable name for each failing pitch case.
void PrintTo (const PitchCase& c, std::ostream* os)
{
    *os << "note " << c.Note << ", tuning " << c.Tuning << ", wheel " << c.Wheel;
}

class VoicePitch : public testing::TestWithParam<PitchCase> {};

TEST_P (VoicePitch, FundamentalFollowsNoteTuningAndWheel)
{
    const auto c = GetParam();
    VoiceRig rig;
    rig.Params.Tuning = c.Tuning;
    rig.PitchWheel (c.Wheel);
    rig.NoteOn (c.Note);
    // Half a second gives many cycles, and the first 20 ms are dropped so the attack does not
    // disturb the zero-crossing count.
    auto out = rig.Render (rig.Samples (0.5));
    out.erase (out.begin(), out.begin() + rig.Samples (0.02));

    // For case {81, 0.25, 12288}: note 81.25 plus one semitone of wheel is 440 * 2^(13.25/12),
    // about 945.9 Hz, checked to within 0.01 %.
    const double expected = NoteHz (c.Note, c.Tuning) * WheelRatio (c.Wheel);
    EXPECT_NEAR (ZeroCrossingFrequency (out, rig.Rate), expected, expected * 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Notes, VoicePitch, testing::Values (
    PitchCase { 69, 0.0f, 8192 },
    PitchCase { 57, 0.0f, 8192 },
    PitchCase { 33, 0.0f, 8192 },
    PitchCase { 96, 0.0f, 8192 },
    PitchCase { 60, 0.5f, 8192 },
    PitchCase { 69, -0.5f, 8192 },
    PitchCase { 69, 0.0f, 0 },
    PitchCase { 69, 0.0f, 16383 },
    PitchCase { 81, 0.25f, 12288 }));

TEST (VoicePitchWheel, MovingTheWheelRetunesASoundingNote)
{
    VoiceRig rig;
    rig.NoteOn (69);
    // The note sounds for 50 ms before the wheel moves, so the bend must reach a voice already
    // playing.
    rig.Render (rig.Samples (0.05));
    rig.PitchWheel (16383);
    auto out = rig.Render (rig.Samples (0.4));
    out.erase (out.begin(), out.begin() + rig.Samples (0.01));

    const double expected = 440.0 * WheelRatio (16383);
    EXPECT_NEAR (ZeroCrossingFrequency (out, rig.Rate), expected, expected * 1e-4);
}

TEST (VoicePitchWheel, BendFollowsTheFourteenBitPosition)
{
    VoiceRig rig;
    rig.NoteOn (60);
    // The note has to exist before the wheel moves; each later move also needs a render to be
    // delivered.
    rig.Render (16);

    // Two semitones either way, 4096 steps to the semitone, centred on 8192.
    const struct { int Position; double Semitones; } cases[] = {
        { 0, -2.0 }, { 4096, -1.0 }, { 8192, 0.0 }, { 12288, 1.0 }, { 16383, 8191.0 / 4096.0 },
    };

    for (const auto& c : cases)
    {
        rig.PitchWheel (c.Position);
        rig.Render (16);
        EXPECT_NEAR (rig.Voice().GetPitchBend(), std::pow (2.0, c.Semitones / 12.0), 1e-12) << c.Position;
    }
}

//==============================================================================
// Semitone offsets of the four oscillators per chord row; NaN marks an oscillator that stays off.
constexpr float X = std::numeric_limits<float>::quiet_NaN();
// There are 20 rows, matching the loop in the next test. Rows 12 to 16 detune by fractions of a
// semitone, and rows 17 to 19 sound two oscillators at unison.
const float ExpectedChords[20][4] = {
    { 0, X, X, X }, { 0, X, X, X }, { 0, 4, 7, X }, { 0, 3, 7, X }, { 0, 4, 8, X },
    { 0, 3, 8, X }, { 0, 5, 8, X }, { 0, 5, 9, 0 }, { 0, 5, 10, 1 }, { 0, 4, 7, 11 },
    { 0, 3, 7, 10 }, { 0, 3, 7, 9 }, { -0.1f, 0, 0.1f, 12.05f }, { -0.1f, 0, 7.04f, 0.1f },
    { -0.11f, -0.05f, 0.05f, 0.11f }, { -0.33f, -0.15f, 0.15f, 0.33f }, { 0.1f, 0.1f, 12.02f, 16.07f },
    { 0, 0, X, X }, { 0, 0, X, X }, { 0, 0, X, X },
};

TEST (VoiceChord, EachRowStartsItsOscillatorsAtItsIntervals)
{
    constexpr int note = 60;

    for (int row = 0; row < 20; ++row)
    {
        VoiceRig rig;
        rig.Params.Chord = row;
        rig.NoteOn (note);
        // A zero-length render delivers the note-on, which is when the increments are fixed.
        rig.Render (0);
        auto& voice = rig.Voice();

        for (int i = 0; i < 4; ++i)
        {
            const float offset = ExpectedChords[row][i];
            // The increment is in radians per sample, so times rate over 2π gives Hz. Row 2's
            // oscillator 1, at +4, expects note 64, about 329.63 Hz.
            const double increment = voice.GetPhaseIncrement (i);

            if (std::isnan (offset))
                EXPECT_EQ (increment, 0.0) << "row " << row << " oscillator " << i;
            else
                EXPECT_NEAR (increment * rig.Rate / (2.0 * Pi), NoteHz (note + offset), NoteHz (note + offset) * 1e-6)
                    << "row " << row << " oscillator " << i;
        }
    }
}

TEST (VoiceChord, UnisonRowsStartTheirTwoOscillatorsAtIndependentPhases)
{
    for (int row : { 17, 18, 19 })
    {
        VoiceRig rig;
        rig.Params.Chord = row;
        rig.NoteOn (60);
        rig.Render (0);

        // The two unison oscillators must start at different phases, each in [0, π).
        const double first = rig.Voice().GetPhase (0), second = rig.Voice().GetPhase (1);
        EXPECT_NE (first, second) << row;
        for (double phase : { first, second })
        {
            EXPECT_GE (phase, 0.0);
            EXPECT_LT (phase, Pi);
        }
    }
}

TEST (VoiceChord, StartPhasesDifferBetweenVoicesAndRepeatWithTheSameSeed)
{
    // The two rigs share seeds and events: across rigs each voice's phase repeats, while within a
    // rig voices seeded 1000 and 1001 differ.
    VoiceRig a, b;
    for (auto* rig : { &a, &b })
    {
        rig->NoteOn (60);
        rig->NoteOn (64);
        rig->Render (0);
    }

    EXPECT_NE (a.Voice (0).GetPhase (0), a.Voice (1).GetPhase (0));
    EXPECT_EQ (a.Voice (0).GetPhase (0), b.Voice (0).GetPhase (0));
    EXPECT_EQ (a.Voice (1).GetPhase (0), b.Voice (1).GetPhase (0));
}

TEST (VoiceChord, EveryNoteDrawsFourStartPhasesWhateverTheRow)
{
    VoiceRig single, full;
    single.Params.Chord = 0;
    full.Params.Chord = 9;
    for (auto* rig : { &single, &full })
    {
        rig->NoteOn (60);
        rig->Render (0);
        // The same note is played twice with an immediate stop between. If the random draws
        // depended on the row, the second note's phase would differ between the single and the
        // full chord.
        rig->Source.Synth.allNotesOff (0, false);
        rig->NoteOn (60);
        rig->Render (0);
    }

    EXPECT_EQ (single.Voice().GetPhase (0), full.Voice().GetPhase (0));
}

TEST (VoiceChord, UnseededVoicesDrawDifferentStartPhases)
{
    // Neither voice is seeded and neither has a modwheel record; they still must not start at the
    // same phase.
    VoiceParameters params;
    juce::SineWaveVoice first, second;
    for (auto* voice : { &first, &second })
    {
        voice->Parameters = &params;
        voice->setCurrentPlaybackSampleRate (OversampledRate);
        voice->startNote (60, 1.0f, nullptr, 8192);
    }

    EXPECT_NE (first.GetPhase (0), second.GetPhase (0));
}

TEST (VoiceChord, ChordRowsAboveOneHalveTheSumFromTheNextBlockWithoutChangingOscillators)
{
    VoiceRig steady, switched;
    for (auto* rig : { &steady, &switched })
    {
        rig->NoteOn (69);
        // Both rigs play identical 4096-sample blocks first, so they differ only in the chord set
        // afterwards.
        rig->Render (4096);
    }

    switched.Params.Chord = 9;
    const auto full = steady.Render (4096);
    const auto halved = switched.Render (4096);

    // Oscillator 1 stays off because increments come from the row at note start. Only the level
    // follows the new row, measured after 1024 samples.
    EXPECT_EQ (switched.Voice().GetPhaseIncrement (1), 0.0);
    EXPECT_NEAR (Rms (halved, 1024) / Rms (full, 1024), 0.5, 1e-3);
}

//==============================================================================
TEST (VoiceAmpEnvelope, AttackRisesLinearlyToItsVelocityPeakInThreeMilliseconds)
{
    for (int velocity : { 127, 64, 1 })
    {
        VoiceRig rig;
        rig.NoteOn (60, velocity);
        rig.Render (0);
        // Velocity 64 gives 0.5 * 0.5039 + 0.5, about 0.752; velocity 1 gives about 0.504.
        const float peak = 0.5f * (float (velocity) / 127.0f) + 0.5f;
        const int attackSamples = rig.Samples (0.003);

        int samplesToPeak = 0;
        // The loop runs while the envelope is in stage 0. The cap at twice the attack length stops
        // a stuck envelope from looping forever.
        while (rig.Voice().GetAmpEnvelope().Stage == 0 && samplesToPeak < 2 * attackSamples)
        {
            rig.Render (1);
            ++samplesToPeak;
            // Halfway through the attack, a linear rise must sit at half the peak.
            if (samplesToPeak == attackSamples / 2)
            {
                EXPECT_NEAR (rig.Voice().GetAmpEnvelope().Level, peak / 2, peak * 1e-3) << velocity;
            }
        }

        EXPECT_NEAR (samplesToPeak, attackSamples, 1) << velocity;
        EXPECT_FLOAT_EQ (rig.Voice().GetAmpEnvelope().Level, peak) << velocity;
    }
}

TEST (VoiceAmpEnvelope, OutputPeaksAtHalfVelocityPlusHalf)
{
    for (int velocity : { 127, 1 })
    {
        VoiceRig rig;
        rig.NoteOn (69, velocity);
        // Renders the 3 ms attack plus two 440 Hz cycles, and the peak is read only after the
        // attack.
        const auto out = rig.Render (rig.Samples (0.003 + 2.0 / 440.0));

        const float expected = 0.5f * (float (velocity) / 127.0f) + 0.5f;
        EXPECT_NEAR (PeakLevel (out, (size_t) rig.Samples (0.003)), expected, expected * 0.01) << velocity;
    }
}

TEST (VoiceAmpEnvelope, HeldNoteDecaysWithTimeConstantLength)
{
    for (float length : { 0.1f, 0.5f })
    {
        VoiceRig rig;
        rig.Params.Length = length;
        rig.NoteOn (60);
        // One sample past the attack, so start is taken after the peak.
        rig.Render (rig.Samples (0.003) + 1);
        const float start = rig.Voice().GetAmpEnvelope().Level;

        rig.Render (rig.Samples (length));
        // After Length seconds of a held note, the level has fallen to 1/e of its start; Gate
        // stays true because the key is still down.
        EXPECT_NEAR (rig.Voice().GetAmpEnvelope().Level / start, std::exp (-1.0), 0.01) << length;
        EXPECT_TRUE (rig.Voice().GetAmpEnvelope().Gate);
    }
}

TEST (VoiceAmpEnvelope, ReleaseFallsWithThirtyMillisecondTimeConstant)
{
    VoiceRig rig;
    rig.NoteOn (60);
    rig.Render (rig.Samples (0.01));
    rig.NoteOff (60);
    // The zero-length render delivers the note-off, so atRelease is the level at the start of the
    // release.
    rig.Render (0);
    const float atRelease = rig.Voice().GetAmpEnvelope().Level;

    rig.Render (rig.Samples (0.03));
    EXPECT_NEAR (rig.Voice().GetAmpEnvelope().Level / atRelease, std::exp (-1.0), 0.005);
    EXPECT_FALSE (rig.Voice().GetAmpEnvelope().Gate);
}

TEST (VoiceAmpEnvelope, NoteOffDuringAttackFallsFromWhereItIs)
{
    VoiceRig rig;
    rig.NoteOn (60);
    // 300 samples is about a quarter of the 1152-sample attack, so the level is about 0.26.
    rig.Render (300);
    const float reached = rig.Voice().GetAmpEnvelope().Level;
    ASSERT_LT (reached, 0.5f);

    rig.NoteOff (60);
    rig.Render (1);
    const float next = rig.Voice().GetAmpEnvelope().Level;
    // One release sample multiplies by 1 - 1/(0.03 * rate). At 384000 Hz that is 1 - 1/11520,
    // about 0.999913, applied from the level reached, not from the peak.
    EXPECT_NEAR (next / reached, 1.0 - (1.0 / 0.03) / rig.Rate, 1e-6);
}

TEST (VoiceAmpEnvelope, VoiceFreesItselfAtOneTenThousandthWhileTheKeyIsHeld)
{
    VoiceRig rig;
    rig.Params.Length = 0.03f;
    rig.NoteOn (60);
    rig.Render (0);

    int rendered = 0;
    float previousLevel = 0;
    while (rig.Voice().isVoiceActive() && rendered < rig.Samples (1.0))
    {
        previousLevel = rig.Voice().GetAmpEnvelope().Level;
        rig.Render (1);
        ++rendered;
    }

    EXPECT_FALSE (rig.Voice().isVoiceActive());
    EXPECT_FALSE (rig.Voice().IsNoteActive());
    EXPECT_GT (previousLevel, 0.0001f);
    EXPECT_LE (rig.Voice().GetAmpEnvelope().Level, 0.0001f);
    // From peak 1 down to 1e-4 with Length 0.03 takes 0.03 * ln(10000), about 0.276 s, plus the 3
    // ms attack. The loop is capped at 1 s.
    EXPECT_NEAR (rendered / rig.Rate, 0.003 + 0.03 * std::log (1.0 / 0.0001), 0.003);
    // The keyboard still holds the key, so the voice freed itself through its envelope and not
    // through a note-off.
    EXPECT_TRUE (rig.Keyboard.isNoteOn (1, 60));

    // The later note-off finds no voice, and the freed voice adds nothing any more.
    rig.NoteOff (60);
    const auto after = rig.Render (256);
    EXPECT_EQ (PeakLevel (after), 0.0f);
    EXPECT_EQ (rig.CountActiveVoices(), 0);
}

TEST (VoiceAmpEnvelope, ReleasedVoiceFreesItselfAndCanPlayAgain)
{
    VoiceRig rig;
    rig.NoteOn (60);
    rig.Render (rig.Samples (0.01));
    rig.NoteOff (60);
    // 0.4 s is over 13 release time constants, leaving about 1.7e-6 of the level, below the 1e-4
    // free point.
    rig.Render (rig.Samples (0.4));
    EXPECT_EQ (rig.CountActiveVoices(), 0);

    rig.NoteOn (62);
    rig.Render (64);
    EXPECT_EQ (rig.Voice().getCurrentlyPlayingNote(), 62);
    EXPECT_TRUE (rig.Voice().GetAmpEnvelope().Active);
}

//==============================================================================
TEST (VoiceFilterEnvelope, PeaksAtVelocityLessDecayAndHoldsHalfVelocityTimesPeak)
{
    struct Case { int Velocity; float DecayNormalised; };
    for (auto c : { Case { 127, 0.0f }, Case { 127, 0.5f }, Case { 64, 1.0f } })
    {
        VoiceRig rig;
        // Decay 30 ms makes the 0.3 s settle ten time constants and the 60 ms release two.
        rig.Params.Decay = 0.03f;
        rig.Params.DecayNormalised = c.DecayNormalised;
        rig.NoteOn (60, c.Velocity);
        rig.Render (0);

        const float velocity = float (c.Velocity) / 127.0f;
        // Velocity 64 with full decay gives a peak of 0.5039 - 0.1 = 0.4039 and a floor of 0.5 *
        // 0.5039 * 0.4039, about 0.1018.
        const float peak = velocity - 0.1f * c.DecayNormalised;
        const float floor = 0.5f * velocity * peak;

        float highest = 0;
        int samplesToPeak = -1;
        // Tracks the highest level over 20 ms and the sample where it was reached; the peak is
        // expected at 7 ms, 2688 samples.
        for (int n = 1; n <= rig.Samples (0.02); ++n)
        {
            rig.Render (1);
            const float level = rig.Voice().GetFilterEnvelope().Level;
            if (level > highest)
            {
                highest = level;
                samplesToPeak = n;
            }
        }
        EXPECT_FLOAT_EQ (highest, peak) << c.Velocity;
        EXPECT_NEAR (samplesToPeak, rig.Samples (0.007), 1) << c.Velocity;

        rig.Render (rig.Samples (0.3));
        EXPECT_LE (rig.Voice().GetFilterEnvelope().Level, floor);
        EXPECT_NEAR (rig.Voice().GetFilterEnvelope().Level, floor, floor * 1e-3) << c.Velocity;

        // Released, it keeps falling with its decay instead of holding the floor.
        rig.NoteOff (60);
        rig.Render (rig.Samples (0.06));
        // Two time constants after release the level should be e^-2, about 0.135, of the floor.
        EXPECT_NEAR (rig.Voice().GetFilterEnvelope().Level / floor, std::exp (-0.06 / 0.03), 0.01) << c.Velocity;
    }
}

TEST (VoiceFilterEnvelope, QuietNoteWithFullDecayLeavesTheCutoffAtItsBase)
{
    VoiceRig rig;
    rig.Params.DecayNormalised = 1.0f;
    rig.Params.Cutoff = 0.5f;
    rig.Params.EnvelopeDepth = 0.9f;
    // Velocity 12 is about 0.0945, below the 0.1 that full decay subtracts, so the test expects
    // the envelope to stay at exactly zero for all 2000 samples.
    rig.NoteOn (60, 12);   // velocity 0.094

    for (int block = 0; block < 20; ++block)
    {
        rig.Render (100);
        EXPECT_EQ (rig.Voice().GetFilterEnvelope().Level, 0.0f);
        // With the level at zero, the cutoff stays at CutoffHz(0.5), about 632.5 Hz, whatever the
        // depth.
        EXPECT_NEAR (rig.Voice().GetFilterCutoff(), CutoffHz (0.5), CutoffHz (0.5) * 1e-5);
    }
}

TEST (VoiceFilterEnvelope, CutoffFollowsTheEnvelopeExponentially)
{
    VoiceRig rig;
    rig.Params.Cutoff = 0.3f;
    rig.Params.EnvelopeDepth = 0.4f;
    rig.Params.Decay = 0.05f;
    rig.NoteOn (60);

    // 1000 + 1688 is 2688 samples, so the second check falls exactly at the 7 ms envelope peak.
    // The others fall in the rise, the decay and the settled hold.
    for (int samples : { 1000, 1688, 5000, 50000 })
    {
        rig.Render (samples);
        const double expected = CutoffHz (0.3 + 0.4 * rig.Voice().GetFilterEnvelope().Level);
        EXPECT_NEAR (rig.Voice().GetFilterCutoff(), expected, expected * 1e-5) << samples;
    }
}

TEST (VoiceFilter, CutoffIsHeldBelowTheCeiling)
{
    VoiceRig rig;
    rig.Params.EnvelopeDepth = 0.9f;
    rig.NoteOn (60);
    // At the peak, 1 + 0.9 normalised would be 20 * 1000^1.9, about 10 MHz, so the cutoff is
    // limited to 0.49 of the rate, 188160 Hz here.
    rig.Render (rig.Samples (0.007));

    EXPECT_FLOAT_EQ (rig.Voice().GetFilterCutoff(), 0.49f * static_cast<float> (rig.Rate));
    EXPECT_EQ (rig.Voice().GetFilterSampleRate(), rig.Rate);
}

TEST (VoiceFilter, RatesChangeReprepareTheFilterSoTheCutoffStaysBelowHalfItsRate)
{
    VoiceRig rig (HostRate);
    rig.Params.EnvelopeDepth = 0.9f;
    rig.NoteOn (60);
    rig.Render (rig.Samples (0.007));
    EXPECT_EQ (rig.Voice().GetFilterSampleRate(), HostRate);
    EXPECT_FLOAT_EQ (rig.Voice().GetFilterCutoff(), 0.49f * static_cast<float> (HostRate));

    for (double rate : { OversampledRate, 44100.0 })
    {
        // SetRate reprepares the source; the note is struck again so the voice renders at the new
        // rate.
        rig.SetRate (rate);
        rig.NoteOn (60);
        rig.Render (rig.Samples (0.007));
        EXPECT_EQ (rig.Voice().GetFilterSampleRate(), rate);
        EXPECT_LT (rig.Voice().GetFilterCutoff(), rate / 2);
        EXPECT_FLOAT_EQ (rig.Voice().GetFilterCutoff(), 0.49f * static_cast<float> (rate));
    }
}

TEST (VoiceFilter, LowCutoffDampsTheNoteAndResonanceReachesTheFilter)
{
    VoiceRig open, closed;
    closed.Params.Cutoff = 0.0f;
    closed.Params.Resonance = 0.6f;
    for (auto* rig : { &open, &closed })
    {
        // Waveform 2 is the square, which keeps its harmonics for the closed filter to remove;
        // note 81 is 880 Hz.
        rig->Params.Waveform = 2;
        rig->NoteOn (81);
    }

    const auto bright = open.Render (open.Samples (0.1));
    const auto dark = closed.Render (closed.Samples (0.1));
    // Cutoff 0 is 20 Hz, so after 4096 samples the closed rig must be under 5 % of the open rig's
    // RMS.
    EXPECT_LT (Rms (dark, 4096), 0.05 * Rms (bright, 4096));
    EXPECT_FLOAT_EQ (closed.Voice().GetFilterResonance(), 0.6f);
}

//==============================================================================
struct WaveCase { const char* Name; int Waveform; double Cycles; float D; float B; double Expected; };

void PrintTo (const WaveCase& c, std::ostream* os) { *os << c.Name; }

class VoiceWaveform : public testing::TestWithParam<WaveCase> {};

TEST_P (VoiceWaveform, LawGivesItsValueAtCharacteristicPoints)
{
    const auto c = GetParam();
    double phase = c.Cycles * 2.0 * Pi;
    float d = c.D, b = c.B, value = 0;
    // Phase is in radians, whole cycles included. d and b are the per-sample shape values, and
    // count 1 evaluates a single point.
    gorlan::VoiceKernel::EvaluateWaveform (c.Waveform, &phase, &d, &b, &value, 1);
    EXPECT_NEAR (value, c.Expected, 2e-5) << c.Name;
}

// The level that the fallback laws, and waveforms outside 0 to 5, reach at their crest.
const double Atan100 = std::atan (100.0);

INSTANTIATE_TEST_SUITE_P (Laws, VoiceWaveform, testing::Values (
    WaveCase { "Saw1 plain start", 0, 0.0, 0.5f, 1.0f, -1.0 },
    WaveCase { "Saw1 plain quarter", 0, 0.25, 0.5f, 1.0f, -0.5 },
    WaveCase { "Saw1 plain three quarters", 0, 0.75, 0.5f, 1.0f, 0.5 },
    WaveCase { "Saw1 wraps whole cycles", 0, 3.25, 0.5f, 1.0f, -0.5 },
    WaveCase { "Saw1 early restart mid ramp", 0, 0.5, 0.5f, 0.5f, 0.5 },
    WaveCase { "Saw1 early restart second ramp", 0, 0.8, 0.5f, 0.5f, -0.6 },
    WaveCase { "Saw1 bent three quarters", 0, 0.75, 0.5f, 2.0f, 0.667 * std::sin (Pi / 4) },
    WaveCase { "Saw1 bent start", 0, 0.0, 0.5f, 2.0f, -0.667 },
    WaveCase { "Saw1 gently bent keeps level", 0, 0.0, 0.5f, 1.5f, -0.667 * std::sin (Pi / 4) / 0.5 },
    WaveCase { "Saw1 steep clips", 0, 0.6, 0.5f, 33.0f, 0.667 },
    WaveCase { "Saw1 steep centre", 0, 0.5, 0.5f, 33.0f, 0.0 },
    WaveCase { "Saw2 edge centre", 1, 0.5, 0.5f, 1.0f, 0.0 },
    WaveCase { "Saw2 on the ramp", 1, 0.52, 0.5f, 1.0f, 8.01 * 0.02 },
    WaveCase { "Saw2 high", 1, 0.9, 0.5f, 1.0f, 0.5 },
    WaveCase { "Saw2 low", 1, 0.1, 0.5f, 1.0f, -0.5 },
    WaveCase { "Saw2 narrow boosted", 1, 0.25, 0.0f, 1.0f, 2.0 },
    WaveCase { "Saw2 quarter width", 1, 0.3, 0.25f, 1.0f, 1.1875 * 8.01 * 0.05 },
    WaveCase { "Square low part", 2, 0.2, 0.3f, 1.0f, -0.7 },
    WaveCase { "Square high part", 2, 0.5, 0.3f, 1.0f, 0.3 },
    WaveCase { "Square full duty", 2, 0.99, 1.0f, 1.0f, 0.0 },
    WaveCase { "Square beyond full duty", 2, 0.5, 1.2f, 1.0f, 0.2 },
    WaveCase { "Square empty duty", 2, 0.3, 0.0f, 1.0f, 0.0 },
    WaveCase { "Tri start", 3, 0.0, 0.5f, 1.0f, -0.75 },
    WaveCase { "Tri rising", 3, 0.25, 0.5f, 1.0f, 0.0 },
    WaveCase { "Tri top", 3, 0.5, 0.5f, 1.0f, 0.75 },
    WaveCase { "Tri falling", 3, 0.75, 0.5f, 1.0f, 0.0 },
    WaveCase { "Tri narrow apex", 3, 0.2, 0.2f, 1.0f, -0.15 },
    WaveCase { "Tri narrow floor", 3, 0.6, 0.2f, 1.0f, -0.75 },
    WaveCase { "Tri wide clipped", 3, 0.6, 0.8f, 1.0f, 0.75 },
    WaveCase { "Sine1 pure", 4, 1.0 / 12, 0.5f, 1.0f, 0.5 },
    WaveCase { "Sine1 pure top", 4, 0.25, 0.5f, 1.0f, 1.0 },
    WaveCase { "Sine1 modulated", 4, 1.0 / 12, 0.75f, 1.0f, std::sin (5 * Pi / 12) },
    WaveCase { "Sine1 modulated down", 4, 0.25, 0.25f, 1.0f, 0.0 },
    WaveCase { "Sine2 pure", 5, 1.0 / 12, 0.5f, 1.0f, 0.5 },
    WaveCase { "Sine2 modulated start", 5, 0.0, 0.75f, 1.0f, 1.0 },
    WaveCase { "Sine2 modulated quarter", 5, 0.25, 0.75f, 1.0f, 0.0 },
    WaveCase { "Fallback 6 top", 6, 0.25, 0.5f, 1.0f, Atan100 },
    WaveCase { "Fallback 7 bottom", 7, 0.75, 0.5f, 1.0f, -Atan100 },
    WaveCase { "Fallback 8 shoulder", 8, 1.0 / 12, 0.5f, 1.0f, std::atan (25.0) },
    WaveCase { "Fallback 9 zero", 9, 0.0, 0.5f, 1.0f, 0.0 },
    WaveCase { "Fallback out of range", 42, 0.25, 0.2f, 5.0f, Atan100 },
    WaveCase { "Fallback negative", -1, 0.75, 0.8f, 0.1f, -Atan100 }));

TEST (VoiceWaveformRendering, WaveformIsReadAgainEachBlockForSoundingNotes)
{
    VoiceRig rig;
    rig.NoteOn (69);
    const auto sine = rig.Render (rig.Samples (0.01));
    const float envelope = rig.Voice().GetAmpEnvelope().Level;

    // The waveform is changed in the shared record between blocks without a new note; the first
    // 512 samples of each segment are skipped.
    rig.Params.Waveform = 7;
    const auto rounded = rig.Render (rig.Samples (0.005));
    rig.Params.Waveform = 3;
    const auto triangle = rig.Render (rig.Samples (0.005));

    EXPECT_NEAR (PeakLevel (sine, (size_t) rig.Samples (0.005)), envelope, 0.01);
    // Waveform 7 is expected to crest at Atan100 times the envelope, and the triangle at 0.75
    // times it.
    EXPECT_NEAR (PeakLevel (rounded, 512) / envelope, Atan100, 0.05);
    EXPECT_NEAR (PeakLevel (triangle, 512) / envelope, 0.75, 0.03);
}

TEST (VoiceWaveformRendering, SaturatedSquareIsSilent)
{
    // Widths 0 and 1 give a square of constant zero, so the output must be exactly silent.
    for (float width : { 0.0f, 1.0f })
    {
        VoiceRig rig;
        rig.Params.Waveform = 2;
        rig.Params.PulseWidth.Target = width;
        rig.NoteOn (69);
        EXPECT_EQ (PeakLevel (rig.Render (2048)), 0.0f) << width;
    }
}

TEST (VoiceWaveformRendering, EveryChannelGetsTheSameMonoSignalAddedToItsContent)
{
    constexpr int channels = 3, samples = 1024;
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);

    // Both rigs render the same note straight through the synthesiser, one onto silence and one
    // onto 0.25 in every channel.
    VoiceRig onSilence (OversampledRate, channels), onContent (OversampledRate, channels);
    juce::AudioBuffer<float> silence (channels, samples), content (channels, samples);
    silence.clear();
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (content.getWritePointer (ch), 0.25f, samples);
    onSilence.Source.Synth.renderNextBlock (silence, events, 0, samples);
    onContent.Source.Synth.renderNextBlock (content, events, 0, samples);

    EXPECT_GT (silence.getMagnitude (0, 0, samples), 0.1f);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < samples; ++n)
        {
            // Channels must match exactly, and the content case must equal the silent signal plus
            // 0.25, so voices add to what is in the buffer.
            ASSERT_EQ (silence.getSample (ch, n), silence.getSample (0, n)) << ch << " " << n;
            ASSERT_FLOAT_EQ (content.getSample (ch, n), silence.getSample (0, n) + 0.25f) << ch << " " << n;
        }
}

//==============================================================================
TEST (VoiceSmoothers, NoteStartJumpsBothShapesToTheirTargets)
{
    VoiceRig rig;
    rig.Params.PulseWidth.Current = 0.2f;
    rig.Params.PulseWidth.Target = 0.8f;
    rig.Params.SawShape.Current = 1.0f;
    rig.Params.SawShape.Target = 20.0f;
    rig.NoteOn (60);
    // The note start copies each Target into the shared Current, with no glide.
    rig.Render (0);

    EXPECT_EQ (rig.Params.PulseWidth.Current, 0.8f);
    EXPECT_EQ (rig.Params.SawShape.Current, 20.0f);
}

TEST (VoiceSmoothers, EachSoundingVoiceStepsTheSharedShapesOncePerSample)
{
    constexpr int samples = 1000;

    for (int voices : { 0, 1, 3, 8 })
    {
        VoiceRig rig;
        for (int i = 0; i < voices; ++i)
            rig.NoteOn (48 + i);
        rig.Render (0);

        rig.Params.PulseWidth.Target = 1.0f;
        rig.Params.SawShape.Target = 30.0f;
        // Targets of 1.0 and 30 lie beyond where 1000 steps can reach, so neither smoother stops
        // early.
        rig.Render (samples);

        // Float accumulation drifts a little; one voice more or less would be off by an eighth or more.
        const double steps = double (voices) * samples;
        // The record is shared and each sounding voice steps it once per sample. With 8 voices the
        // pulse moves 8000 * 4/384000, about 0.0833, and the saw shape about 0.833; with none,
        // nothing moves.
        const double pulseMove = steps * rig.Params.PulseWidth.Step, sawMove = steps * rig.Params.SawShape.Step;
        EXPECT_NEAR (rig.Params.PulseWidth.Current - 0.5, pulseMove, 0.01 * pulseMove + 1e-7) << voices;
        EXPECT_NEAR (rig.Params.SawShape.Current - 1.0, sawMove, 0.01 * sawMove + 1e-7) << voices;
    }
}

TEST (VoiceSmoothers, PulseWidthGlidesTheFullRangeInAQuarterSecondWithOneVoice)
{
    VoiceRig rig;
    rig.Params.PulseWidth.Target = rig.Params.PulseWidth.Current = 0.0f;
    rig.NoteOn (60);
    rig.Render (0);
    rig.Params.PulseWidth.Target = 1.0f;

    // 0.24 s of steps moves the pulse width to about 0.96; the further 0.02 s overshoots 1, which
    // clamps exactly to the target.
    rig.Render (rig.Samples (0.24));
    EXPECT_LT (rig.Params.PulseWidth.Current, 1.0f);
    rig.Render (rig.Samples (0.02));
    EXPECT_EQ (rig.Params.PulseWidth.Current, 1.0f);
}

TEST (VoiceSmoothers, LinearStepStopsAtTheTargetFromEitherSide)
{
    SmoothedParameter rising;
    rising.Current = 0.0f;
    rising.Target = 0.25f;
    rising.Step = 0.1f;
    // Advance returns the new Current, moving by Step toward Target and clamping to it on arrival
    // from either side.
    EXPECT_FLOAT_EQ (rising.Advance(), 0.1f);
    EXPECT_FLOAT_EQ (rising.Advance(), 0.2f);
    EXPECT_EQ (rising.Advance(), 0.25f);
    EXPECT_EQ (rising.Advance(), 0.25f);

    SmoothedParameter falling;
    falling.Current = 1.0f;
    falling.Target = 0.95f;
    falling.Step = 0.1f;
    EXPECT_EQ (falling.Advance(), 0.95f);

    SmoothedParameter undefined;
    undefined.Current = 0.5f;
    undefined.Target = std::numeric_limits<float>::quiet_NaN();
    // With a NaN target the comparisons fail, and the test expects Current to stay put.
    EXPECT_EQ (undefined.Advance(), 0.5f);
}

TEST (VoiceSmoothers, FreshRecordsAreSafeToDivideBy)
{
    const VoiceParameters fresh;
    // Default Decay, Resonance and Length must be positive because they are used as divisors.
    EXPECT_GT (fresh.Decay, 0.0f);
    EXPECT_GT (fresh.Resonance, 0.0f);
    EXPECT_GT (fresh.Length, 0.0f);
    EXPECT_EQ (fresh.PulseWidth.Step, 0.00003f);
    EXPECT_EQ (fresh.PulseWidth.Mode, 0);
}

//==============================================================================
TEST (VoiceModwheel, ControllerOneSetsDepthAndVibratoSpeed)
{
    VoiceRig rig;
    rig.NoteOn (60);

    struct Case { int Value; double Factor; double Hz; };
    const double half = 64 / 127.0;
    // The factor is 0.4 * v/127 and the speed is 0.15 + 9 * (v/127)^2 Hz per rate. For 64 that is
    // about 0.2016 and 2.436 Hz.
    for (auto c : { Case { 0, 0.0, 0.15 }, Case { 127, 0.4, 9.15 }, Case { 64, 0.4 * half, 0.15 + 9.0 * half * half } })
    {
        rig.Controller (1, c.Value);
        rig.Render (16);
        EXPECT_NEAR (rig.Modwheel.ModwheelFactor, c.Factor, 1e-12) << c.Value;
        EXPECT_NEAR (rig.Modwheel.ModwheelSpeedAdd * rig.Rate, c.Hz, 1e-9) << c.Value;
    }

    // Controller 7 must leave the modwheel values as they were.
    rig.Controller (7, 100);
    rig.Render (16);
    EXPECT_NEAR (rig.Modwheel.ModwheelFactor, 0.4 * half, 1e-12);
}

TEST (VoiceModwheel, MoveWithNoSoundingVoiceChangesNothing)
{
    VoiceRig rig;
    rig.Controller (1, 127);
    rig.Render (16);
    // With no sounding voice the move is dropped rather than stored.
    EXPECT_EQ (rig.Modwheel.ModwheelFactor, 0.0);
    EXPECT_EQ (rig.Modwheel.ModwheelSpeedAdd, 0.0);
}

TEST (VoiceModwheel, VoiceThatNeverPlayedAssumesItsDefaultRate)
{
    gorlan::ModwheelValues modwheel;
    juce::SineWaveVoice voice;
    voice.Modwheel = &modwheel;
    voice.controllerMoved (1, 0);
    // A voice never given a rate reckons the speed at 96000 Hz.
    EXPECT_DOUBLE_EQ (modwheel.ModwheelSpeedAdd, 0.15 / 96000.0);
}

TEST (VoiceModwheel, VibratoPhaseAdvancesAtTheWheelSpeed)
{
    VoiceRig rig;
    rig.NoteOn (60);
    rig.Controller (1, 127);
    rig.Render (10000);
    // Vibrato phase advances by the speed each sample: 10000 * 9.15 / 384000, about 0.2383.
    EXPECT_NEAR (rig.Voice().GetVibratoPhase(), 10000 * 9.15 / rig.Rate, 1e-9);
}

TEST (VoiceModwheel, VibratoBendsPitchOnlyForTheFirstWaveform)
{
    for (int waveform : { 0, 2, 4 })
    {
        VoiceRig rig;
        rig.Params.Waveform = waveform;
        rig.NoteOn (60);
        rig.Controller (1, 127);
        rig.Render (0);
        const double start = rig.Voice().GetPhase (0);

        const int oneVibratoCycle = rig.Samples (1.0 / 9.15);
        rig.Render (oneVibratoCycle);
        // Ratio of the actual phase advance over one vibrato cycle to the unbent advance.
        const double ratio = (rig.Voice().GetPhase (0) - start) / (oneVibratoCycle * rig.Voice().GetPhaseIncrement (0));

        // The triangle averages a quarter of the 0.4 depth, and pitch moves by a tenth of it.
        if (waveform == 0)
            EXPECT_NEAR (ratio, 1.01, 1e-4);
        else
            EXPECT_NEAR (ratio, 1.0, 1e-9) << waveform;
    }
}

TEST (VoiceModwheel, VibratoModulatesTheShapeValue)
{
    // A square's level is its duty D: with the wheel up, D rises above the pulse width.
    VoiceRig still, wobbling;
    for (auto* rig : { &still, &wobbling })
    {
        rig->Params.Waveform = 2;
        rig->Params.PulseWidth.Target = 0.3f;
        rig->NoteOn (45);
    }
    wobbling.Controller (1, 127);

    const auto plain = still.Render (still.Samples (0.12));
    const auto modulated = wobbling.Render (wobbling.Samples (0.12));
    // After the first 4096 samples, the RMS levels must differ by more than 1 %.
    EXPECT_GT (std::abs (Rms (modulated, 4096) - Rms (plain, 4096)), 0.01 * Rms (plain, 4096));
}

//==============================================================================
TEST (VoiceLifecycle, IdleVoiceAddsNothingAndMovesNothing)
{
    VoiceParameters params;
    params.PulseWidth.Target = 1.0f;
    juce::SineWaveVoice voice;
    voice.Parameters = &params;
    voice.setCurrentPlaybackSampleRate (OversampledRate);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 64);
    // With no note, rendering leaves the buffer, the shared smoother and the filter untouched; the
    // filter is only prepared once a voice plays.
    voice.renderNextBlock (buffer, 0, 64);

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 64; ++n)
            ASSERT_EQ (buffer.getSample (ch, n), 0.25f);
    EXPECT_EQ (params.PulseWidth.Current, 0.0f);
    EXPECT_FALSE (voice.IsFilterPrepared());
}

TEST (VoiceLifecycle, StopWithoutTailOffFreesAtOnce)
{
    VoiceRig rig;
    rig.NoteOn (60);
    rig.Render (64);
    // Stopping without tail-off must free the voice at once and leave the next block silent.
    rig.Source.Synth.allNotesOff (0, false);

    EXPECT_FALSE (rig.Voice().isVoiceActive());
    EXPECT_FALSE (rig.Voice().IsNoteActive());
    EXPECT_EQ (PeakLevel (rig.Render (64)), 0.0f);
}

TEST (VoiceLifecycle, VoiceWithoutParametersIgnoresNotesAndStaysFree)
{
    juce::Synthesiser synth;
    auto* voice = new juce::SineWaveVoice();
    synth.addVoice (voice);
    synth.addSound (new juce::SineWaveSound());
    // No Parameters record is ever set on this voice.
    synth.setCurrentPlaybackSampleRate (OversampledRate);

    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    synth.renderNextBlock (buffer, events, 0, 256);

    EXPECT_FALSE (voice->isVoiceActive());
    EXPECT_FALSE (voice->IsNoteActive());
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (VoiceLifecycle, OnlyItsOwnSoundIsPlayable)
{
    struct OtherSound : juce::SynthesiserSound
    {
        // A sound that claims every note and channel is still refused, because canPlaySound
        // accepts only SineWaveSound.
        bool appliesToNote (int) override    { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    juce::SineWaveVoice voice;
    juce::SynthesiserSound::Ptr own (new juce::SineWaveSound()), other (new OtherSound());
    EXPECT_TRUE (voice.canPlaySound (own.get()));
    EXPECT_FALSE (voice.canPlaySound (other.get()));
}

TEST (VoiceLifecycle, EightNotesSoundTogetherOnEightVoices)
{
    VoiceRig rig;
    // Note stealing is off, so the eight notes must land on eight voices.
    for (int i = 0; i < NumVoices; ++i)
        rig.NoteOn (50 + 2 * i);
    rig.Render (256);
    EXPECT_EQ (rig.CountActiveVoices(), NumVoices);
}

TEST (VoiceLifecycle, AudioSourceSetsTheRateAndRendersKeyboardNotes)
{
    VoiceRig rig;
    rig.Source.prepareToPlay (512, HostRate);
    EXPECT_EQ (rig.Source.Synth.getSampleRate(), HostRate);

    rig.Keyboard.noteOn (1, 64, 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 3.0f, 512);
    // Only samples 0 to 255 are rendered. A magnitude under 1.5 shows the 3.0 fill there was
    // replaced, while sample 300 outside the region keeps it.
    rig.Source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 256));

    EXPECT_EQ (rig.Voice().getCurrentlyPlayingNote(), 64);
    EXPECT_LT (buffer.getMagnitude (0, 256), 1.5f);
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 300), 3.0f);
}

//==============================================================================
// Note starts, note stops, more keys than voices, wheels and every waveform over 48 blocks.
void QueueBusyBlock (VoiceRig& rig, int block)
{
    // Notes start every fourth block and stop six blocks later: block 10 releases note 54, started
    // at block 4.
    if (block % 4 == 0)
        rig.NoteOn (50 + block % 24);
    if (block % 4 == 2 && block >= 8)
        rig.NoteOff (50 + (block - 6) % 24);
    if (block % 8 == 3)
    {
        // At blocks 3, 11 and on to 43, the wheel moves to block * 300 and controller 1 to block *
        // 2, up to 12900 and 86.
        rig.PitchWheel (block * 300);
        rig.Controller (1, block * 2);
    }
    // Waveform and chord change every block, reaching fallback laws 6 to 9 and every chord row.
    rig.Params.Waveform = block % 10;
    rig.Params.Chord = block % 20;
}

TEST (VoiceAllocation, RenderingAllocatesNothingForBuffersUpToTheReservedWidth)
{
    for (int channels : { 1, 2, 8 })
    {
        VoiceRig rig (OversampledRate, channels);
        rig.Params.EnvelopeDepth = 0.5f;
        juce::AudioBuffer<float> buffer (channels, 512);

        for (int block = 0; block < 48; ++block)
        {
            QueueBusyBlock (rig, block);
            // Only allocations inside RenderInto are counted; queueing the events happens outside
            // the scope.
            AllocationCounter::Scope scope;
            rig.RenderInto (buffer);
            ASSERT_EQ (scope.GetAllocations(), 0u) << channels << " channels, block " << block;
        }
        // Voice 7 being prepared shows the busy pattern reached every voice.
        EXPECT_TRUE (rig.Voice (7).IsFilterPrepared());
    }
}

TEST (VoiceAllocation, WiderBuffersAllocateOnlyWhileEachVoicePreparesItsFilter)
{
    VoiceRig rig (OversampledRate, 12);
    juce::AudioBuffer<float> buffer (12, 512);
    for (int i = 0; i < NumVoices; ++i)
        rig.NoteOn (60 + i);
    // The first block, outside any scope, lets all eight voices play and prepare their filters for
    // twelve channels.
    rig.RenderInto (buffer);

    for (int block = 0; block < 48; ++block)
    {
        QueueBusyBlock (rig, block);
        AllocationCounter::Scope scope;
        rig.RenderInto (buffer);
        ASSERT_EQ (scope.GetAllocations(), 0u) << "block " << block;
    }
}

TEST (VoiceAllocation, RepreparingForANewRateAllocatesNothing)
{
    VoiceRig rig (OversampledRate, 12);
    juce::AudioBuffer<float> buffer (12, 512);
    for (int i = 0; i < NumVoices; ++i)
        rig.NoteOn (60 + i);
    rig.RenderInto (buffer);

    // SetRate reprepares the source, and the notes are struck again at 96000 Hz.
    rig.SetRate (96000.0);
    for (int i = 0; i < NumVoices; ++i)
        rig.NoteOn (60 + i);
    AllocationCounter::Scope scope;
    // Repreparing the filters for the new rate inside this block must not allocate.
    rig.RenderInto (buffer);
    EXPECT_EQ (scope.GetAllocations(), 0u);
    EXPECT_EQ (rig.Voice (7).GetFilterSampleRate(), 96000.0);
}

} // namespace
