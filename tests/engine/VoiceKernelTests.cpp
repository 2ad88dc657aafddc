// The fast voice kernel against the plain per-sample loop it replaces, written out here with the
// plain waveform laws and the textbook filter: same serial state to the bit, same sound.
#include "PlainLowPass.h"
#include "PlainWaveforms.h"
#include "VoiceKernel.h"
#include "VoiceRows.h"
#include "Waveforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double Rate = 384000.0;
// Oscillators is the kernel's fixed oscillator count; the phase arrays below hold exactly that
// many entries.
constexpr int Oscillators = gorlan::VoiceKernel::NumOscillators;

// Everything a voice moves while it renders, started as a note would start it.
struct VoiceState
{
    // Increments start at zero, so oscillators past the count given to the constructor stay
    // silent; the plain loop skips them and never moves their phase.
    double Phase[Oscillators] = { 0.3, 1.1, 2.9, 0.05 };
    double Increment[Oscillators] = {};
    double VibratoPhase = 0.1;
    struct { SmoothedParameter PulseWidth, SawShape; } Parameters;
    gorlan::VoiceEnvelope Amp, Filter;

    // Each increment is 2π·440·2^((m−69)/12)/Rate radians per sample: note 48 gives about 130.8 Hz
    // and an increment of about 0.00214.
    explicit VoiceState (int oscillators)
    {
        const float notes[] = { 48.0f, 52.0f, 55.0f, 59.03f };
        for (int i = 0; i < oscillators; ++i)
            Increment[i] = 440.0 * std::exp2 ((notes[i] - 69.0) / 12.0) / Rate * 6.283185307179586476925;

        // Both shapes glide across the whole run; the saw shape crosses 1, where Saw1 changes law.
        Parameters.PulseWidth = { 0, 0.95f, 0.05f, 2e-5f, 0, 0 };
        Parameters.SawShape = { 0, 3.0f, 0.2f, 1e-4f, 0, 0 };

        // The amp attack steps by 1/(0.003·Rate), about 8.7e-4 per sample, so a rise of 1 takes
        // 1152 samples (3 ms); the filter's rises 0.9 over 7 ms in the same way.
        Amp = { true, true, 0, 0, { 1.0f, 0 }, 1.0f / 0.003f / (float) Rate, { 0.99999f, 0.9999f } };
        Filter = { true, true, 0, 0, { 0.9f, 0.3f }, 0.9f / 0.007f / (float) Rate, { 0.99998f, 0.99998f } };
    }

    // What the kernel moves, pointing here.
    gorlan::VoiceKernel::State KernelState (gorlan::TptLowPass& filter)
    {
        // The state points into this VoiceState and into filter, so both must outlive it and never
        // move. This is why Voice cannot be copied and its instances are kept behind unique_ptr.
        gorlan::VoiceKernel::State state;
        state.Phase = Phase;
        state.VibratoPhase = &VibratoPhase;
        state.PulseWidth = &Parameters.PulseWidth;
        state.SawShape = &Parameters.SawShape;
        state.AmpEnvelope = &Amp;
        state.FilterEnvelope = &Filter;
        state.Filter = &filter;
        return state;
    }
};

struct KernelCase
{
    int Waveform;
    int Oscillators;
    float Resonance;
};

class VoiceKernelAgainstPlainLoop : public ::testing::TestWithParam<KernelCase>
{
};

// Two identical voices start together: plain is advanced by the loop written out below, fast
// through VoiceKernel::Render. They are compared at the end.
TEST_P (VoiceKernelAgainstPlainLoop, KeepsTheSerialStateExactAndTheSoundWithinRounding)
{
    const auto param = GetParam();
    VoiceState plain (param.Oscillators), fast (param.Oscillators);
    const double modDepth = 0.3, vibratoAdvance = 6.0 / Rate, pitchBend = 1.05;
    // The ceiling is 0.49·Rate, 188160 Hz, just below half the rate.
    const float cutoff = 0.35f, depth = 0.6f, ceiling = 0.49f * (float) Rate;

    PlainLowPass plainFilter (Rate, param.Resonance);

    gorlan::TptLowPass fastFilter;
    fastFilter.SetResonance (param.Resonance);

    gorlan::VoiceKernel::Settings settings;
    settings.Waveform = param.Waveform;
    settings.ChordGain = param.Oscillators > 1 ? 0.5f : 1.0f;
    settings.CutoffCeiling = ceiling;
    settings.Cutoff = cutoff;
    settings.EnvelopeDepth = depth;
    settings.FilterRate = Rate;
    settings.ModDepth = modDepth;
    settings.VibratoAdvance = vibratoAdvance;
    settings.PitchBend = pitchBend;
    // The kernel reads fast's increments through this pointer, while the plain loop uses its own
    // equal copy in plain.
    settings.PhaseIncrement = fast.Increment;

    auto state = fast.KernelState (fastFilter);

    // 0.4 s in stretches of odd lengths, as events split a block.
    const int stretches[] = { 1, 63, 64, 65, 1000, 4097, 333 };
    std::vector<float> expected, actual;

    // The stretch lengths repeat, adding up to 5623 per round, until 153600 samples (0.4 s) are
    // reached. The last stretch may overshoot, but both sides render the same n, so the two
    // outputs always have the same length.
    for (int total = 0, s = 0; total < 153600; ++s)
    {
        const int n = stretches[s % 7];
        std::vector<float> out ((size_t) n, 0.0f);
        gorlan::VoiceKernel::Render (settings, state, out.data(), n);
        actual.insert (actual.end(), out.begin(), out.end());
        total += n;

        for (int k = 0; k < n; ++k)
        {
            // The order of the steps is the serial order the kernel must keep to match to the bit:
            // vibrato phase first, then both shapes, each oscillator read before its phase moves,
            // then filter envelope, filter and amp envelope.
            plain.VibratoPhase += vibratoAdvance;
            const float a = plain.Parameters.PulseWidth.Advance();
            const float b = plain.Parameters.SawShape.Advance();
            // floor(p + 0.5) is the nearest whole number, so the vibrato is a triangle between 0
            // and modDepth/2: a phase of about 0.1 gives 0.3·0.1 = 0.03.
            const double vibrato = modDepth * std::abs (plain.VibratoPhase - std::floor (plain.VibratoPhase + 0.5));
            const auto shape = (float) (vibrato + (double) a);
            // Only waveform 0 also bends the pitch with the vibrato, by a factor of at most 1 +
            // 0.1·0.15 = 1.015.
            const double pitchFactor = param.Waveform == 0 ? 1.0 + 0.1 * vibrato : 1.0;
            float sum = 0;

            for (int i = 0; i < Oscillators; ++i)
            {
                if (plain.Increment[i] == 0.0)
                    continue;
                sum += PlainWaveform (param.Waveform, plain.Phase[i], shape, b);
                plain.Phase[i] += plain.Increment[i] * pitchBend * pitchFactor;
            }

            // The negated comparison clamps a NaN cutoff to the ceiling as well as any cutoff at
            // or above it.
            float fc = std::exp ((cutoff + depth * plain.Filter.Advance()) * 6.907755f + 2.9957323f);
            if (! (fc < ceiling))
                fc = ceiling;
            const float y = plainFilter.Process (settings.ChordGain * sum, fc);
            expected.push_back (y * plain.Amp.Advance());
        }
    }

    // The serial state must match exactly with ==, while the sound only has to stay within 1e-4.
    for (int i = 0; i < Oscillators; ++i)
        EXPECT_EQ (plain.Phase[i], fast.Phase[i]) << "oscillator " << i;

    EXPECT_EQ (plain.VibratoPhase, fast.VibratoPhase);
    EXPECT_EQ (plain.Parameters.PulseWidth.Current, fast.Parameters.PulseWidth.Current);
    EXPECT_EQ (plain.Parameters.SawShape.Current, fast.Parameters.SawShape.Current);
    EXPECT_EQ (plain.Amp.Level, fast.Amp.Level);
    EXPECT_EQ (plain.Filter.Level, fast.Filter.Level);

    float worst = 0;
    size_t worstAt = 0;
    for (size_t n = 0; n < expected.size(); ++n)
    {
        const float difference = std::abs (expected[n] - actual[n]);
        if (difference > worst)
        {
            worst = difference;
            worstAt = n;
        }
    }

    // Before the output stage, at the oversampled rate: the same bound the instrument's output keeps.
    EXPECT_LE (worst, 1e-4f) << "at sample " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (Waveforms, VoiceKernelAgainstPlainLoop,
                          ::testing::Values (KernelCase { 0, 4, 0.5f }, KernelCase { 1, 4, 0.5f },
                                             KernelCase { 2, 4, 2.0f }, KernelCase { 3, 4, 10.0f },
                                             KernelCase { 4, 4, 0.5f }, KernelCase { 5, 4, 10.0f },
                                             KernelCase { 6, 3, 0.5f }, KernelCase { 9, 1, 10.0f },
                                             KernelCase { 0, 1, 10.0f }, KernelCase { 5, 1, 0.7f }));

// Voices rendered together must each move and sound exactly as when rendered alone, one after
// another: lanes, chains and groups must not mix voices up or change the order of the sum.
class VoicesTogether : public ::testing::TestWithParam<int>
{
public:
    // A Voice keeps one voice's moving state, its filter and its settings together with the State
    // that points into them.
    struct Voice
    {
        VoiceState Moving;
        gorlan::TptLowPass Filter;
        gorlan::VoiceKernel::Settings Settings;
        gorlan::VoiceKernel::State State;

        // The index varies each voice: 1 + index % 4 oscillators and increments scaled by 1 +
        // 0.03·index, so voice 2 has three oscillators running 6% higher.
        explicit Voice (int index) : Moving (1 + index % Oscillators)
        {
            for (auto& increment : Moving.Increment)
                increment *= 1.0 + 0.03 * index;

            // Some voices released, some past their attack, filters settled or moving.
            Moving.Amp.Gate = Moving.Filter.Gate = index % 3 != 2;
            Moving.Filter.Stage = (std::uint8_t) (index % 2);
            Moving.Filter.Level = index % 2 == 0 ? 0.0f : 0.3f;
            // The resonance grows with the index, 0.5 for voice 0 and 10.5 for voice 10.
            Filter.SetResonance (0.5f + (float) index);

            Settings.Waveform = index % 7;
            Settings.ChordGain = 1.0f / (float) (1 + index % Oscillators);
            Settings.CutoffCeiling = 0.49f * (float) Rate;
            Settings.Cutoff = 0.1f * (float) (index % 5);
            Settings.EnvelopeDepth = index % 4 == 3 ? 0.0f : 0.6f;
            Settings.FilterRate = Rate;
            Settings.ModDepth = index % 5 == 4 ? 0.2 : 0.0;
            Settings.VibratoAdvance = 5.0 / Rate;
            Settings.PitchBend = 1.0 + 0.01 * index;
            // Settings point at this voice's own increments, so each voice's pitch stays with it.
            Settings.PhaseIncrement = Moving.Increment;

            // Odd voices' shapes glide; even voices' have settled.
            if (index % 2 == 0)
            {
                // Setting Current to Target settles the shape at once, so even voices start with
                // nothing left to glide.
                Moving.Parameters.PulseWidth.Current = Moving.Parameters.PulseWidth.Target;
                Moving.Parameters.SawShape.Current = Moving.Parameters.SawShape.Target;
            }

            // State is built last, once every member it points at has its final value.
            State = Moving.KernelState (Filter);
        }

        // A copy would keep State's pointers into the original voice, so copying is removed.
        Voice (const Voice&) = delete;
    };

    // unique_ptr keeps each Voice at a fixed address while the vector grows, so the pointers in
    // each State stay valid.
    static std::vector<std::unique_ptr<Voice>> MakeVoices (int count)
    {
        std::vector<std::unique_ptr<Voice>> voices;
        for (int v = 0; v < count; ++v)
            voices.push_back (std::make_unique<Voice> (v));
        return voices;
    }
};

using RenderFunction = std::function<void (const gorlan::VoiceKernel::Settings*, gorlan::VoiceKernel::State*, int,
                                           float*, int)>;

// The voices' sound over stretches of several lengths, all of them rendered together by render,
// or one voice at a time by VoiceKernel::Render when render is null.
std::vector<float> RenderStretches (std::vector<std::unique_ptr<VoicesTogether::Voice>>& voices, RenderFunction render)
{
    // The lengths include 1 and ones just past a multiple of 64, and add up to 43894 samples.
    const int stretches[] = { 700, 1, 64, 129, 3000, 40000 };
    std::vector<float> sound;

    for (const int n : stretches)
    {
        std::vector<float> out ((size_t) n, 0.0f);

        // Without a render function each voice goes through Render in turn, into the same buffer,
        // which starts at zero.
        if (render == nullptr)
        {
            for (auto& voice : voices)
                gorlan::VoiceKernel::Render (voice->Settings, voice->State, out.data(), n);
        }
        else
        {
            // The settings and states are copied for each stretch. The copied states still point
            // at each voice's moving state, but LastCutoff lives in the State itself.
            std::vector<gorlan::VoiceKernel::Settings> settings;
            std::vector<gorlan::VoiceKernel::State> states;
            for (auto& voice : voices)
            {
                settings.push_back (voice->Settings);
                states.push_back (voice->State);
            }

            render (settings.data(), states.data(), (int) voices.size(), out.data(), n);

            // The copy is thrown away after the call, so each LastCutoff is written back for the
            // next stretch to start from and for ExpectSameVoices to compare.
            for (size_t v = 0; v < voices.size(); ++v)
                voices[v]->State.LastCutoff = states[v].LastCutoff;
        }

        sound.insert (sound.end(), out.begin(), out.end());
    }

    return sound;
}

void ExpectSameVoices (const std::vector<std::unique_ptr<VoicesTogether::Voice>>& expected,
                       const std::vector<std::unique_ptr<VoicesTogether::Voice>>& actual)
{
    // Phases are compared bit for bit with memcmp; the other fields must be equal under ==.
    // SCOPED_TRACE names the voice in any failure.
    for (size_t v = 0; v < expected.size(); ++v)
    {
        const auto& a = *expected[v];
        const auto& b = *actual[v];
        SCOPED_TRACE (v);
        EXPECT_EQ (0, std::memcmp (a.Moving.Phase, b.Moving.Phase, sizeof (a.Moving.Phase)));
        EXPECT_EQ (a.Moving.VibratoPhase, b.Moving.VibratoPhase);
        EXPECT_EQ (a.Moving.Parameters.PulseWidth.Current, b.Moving.Parameters.PulseWidth.Current);
        EXPECT_EQ (a.Moving.Amp.Level, b.Moving.Amp.Level);
        EXPECT_EQ (a.Moving.Amp.Stage, b.Moving.Amp.Stage);
        EXPECT_EQ (a.Moving.Amp.Active, b.Moving.Amp.Active);
        EXPECT_EQ (a.Moving.Filter.Level, b.Moving.Filter.Level);
        EXPECT_EQ (a.Moving.Filter.Stage, b.Moving.Filter.Stage);
        EXPECT_EQ (a.State.LastCutoff, b.State.LastCutoff);

        float s1a, s2a, s1b, s2b;
        a.Filter.GetState (s1a, s2a);
        b.Filter.GetState (s1b, s2b);
        EXPECT_EQ (s1a, s1b);
        EXPECT_EQ (s2a, s2b);
    }
}

void ExpectSameSound (const std::vector<float>& expected, const std::vector<float>& actual)
{
    // ASSERT stops the test on a length mismatch before memcmp could read past the shorter buffer.
    ASSERT_EQ (expected.size(), actual.size());
    EXPECT_EQ (0, std::memcmp (expected.data(), actual.data(), expected.size() * sizeof (float)));
}

// alone and together are built from the same indices, so they start identical.
TEST_P (VoicesTogether, MoveAndSoundExactlyAsAlone)
{
    auto alone = MakeVoices (GetParam()), together = MakeVoices (GetParam());
    const auto expected = RenderStretches (alone, nullptr);
    const auto actual = RenderStretches (together, gorlan::VoiceKernel::RenderTogether);
    ExpectSameVoices (alone, together);
    ExpectSameSound (expected, actual);
}

// Binds a waveform run to a RenderRows function, giving the shape RenderStretches takes.
RenderFunction RowsWith (decltype (&gorlan::baseline::RenderRows) rows, gorlan::WaveformFunction waveforms)
{
    return [rows, waveforms] (const gorlan::VoiceKernel::Settings* settings, gorlan::VoiceKernel::State* states,
                              int count, float* out, int n) { rows (settings, states, count, out, n, waveforms); };
}

// A wider build's voices against the baseline build's, where the processor runs it.
void ExpectSameAsBaseline (int count, gorlan::InstructionSet set, RenderFunction wide)
{
    // The build is skipped when the processor's widest instruction set is below the one it needs.
    if (gorlan::WidestInstructionSet() < set)
        GTEST_SKIP() << "this processor does not run the build";

    auto baseline = VoicesTogether::MakeVoices (count), voices = VoicesTogether::MakeVoices (count);
    // The baseline rows with the baseline waveforms are the reference that any wider build must
    // match.
    const auto expected = RenderStretches (baseline, RowsWith (gorlan::baseline::RenderRows, gorlan::baseline::WaveformRun));
    const auto actual = RenderStretches (voices, wide);
    ExpectSameVoices (baseline, voices);
    ExpectSameSound (expected, actual);
}

// The AVX2 build of the lanes, eight voices to a vector, against the baseline build's four.
TEST_P (VoicesTogether, MoveAndSoundInAvx2LanesExactlyAsInBaselineLanes)
{
#if GORLAN_AVX2_BUILD
    ExpectSameAsBaseline (GetParam(), gorlan::InstructionSet::Avx2, RowsWith (gorlan::avx2::RenderRows, gorlan::avx2::WaveformRun));
#else
    GTEST_SKIP() << "built without AVX2";
#endif
}

// The AVX-512 build of the waveforms, sixteen samples to a vector.
TEST_P (VoicesTogether, MoveAndSoundWithAvx512WaveformsExactlyAsInBaselineLanes)
{
#if GORLAN_AVX512_BUILD
    // The AVX2 rows run here with the AVX-512 waveform run, so only the waveforms' width differs
    // from the AVX2 test above.
    ExpectSameAsBaseline (GetParam(), gorlan::InstructionSet::Avx512,
                          RowsWith (gorlan::avx2::RenderRows, gorlan::avx512::WaveformRun));
#else
    GTEST_SKIP() << "built without AVX-512";
#endif
}

// Fewer than a vector, part of a second vector, a full row, and more than one row.
INSTANTIATE_TEST_SUITE_P (Counts, VoicesTogether, ::testing::Values (3, 5, 8, 11));
} // namespace
