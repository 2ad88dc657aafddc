#include "PluginProcessor.h"
#include "SeedMessage.h"
#include "PluginEditor.h"
#include "Waveform.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
constexpr int NumVoices = 8;
static_assert (NumVoices <= gorlan::VoicesPerRow, "every voice renders in the kernel's lanes together");
constexpr int VoiceOversampling = gorlan::OversamplingFactor;
constexpr int LastChordRow = gorlan::NumChordRows - 1;
constexpr float HalfPi = 1.5707964f;

// A filter whose corner is at or above the Nyquist frequency gets unusable coefficients;
// such a rate falls back to the rate the voices run on.
double UsableFilterRate (double rate, double cornerHz, double fallbackRate) noexcept
{
    return rate > 2.0 * cornerHz ? rate : fallbackRate;
}

// Hosts may hand over NaN or values outside 0 … 1; a NaN would stick in the voices' filters.
float Normalised (const juce::AudioParameterFloatVelmora& parameter) noexcept
{
    const float v = parameter.get();
    return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
}
} // namespace

GorlanAudioProcessor::GorlanAudioProcessor()
{
    auto& synth = SynthSource.Synth;

    for (int i = 0; i < NumVoices; ++i)
    {
        auto* voice = new juce::SineWaveVoice();
        voice->Parameters = &VoiceParams;
        voice->Modwheel = &Modwheel;
        synth.addVoice (voice);
    }

    synth.addSound (new juce::SineWaveSound());
    synth.setNoteStealingEnabled (false);

    ChordNames = MakeChordNames();
    WaveformNames = MakeWaveformNames();

    const auto set = AddInstrumentParameters (*this, WaveformNames, ChordNames);
    VolumeParameter = set.VolumeParameter;
    CutoffParameter = set.CutoffParameter;
    ResonanceParameter = set.ResonanceParameter;
    DecayParameter = set.DecayParameter;
    LengthParameter = set.LengthParameter;
    PulseWidthParameter = set.PulseWidthParameter;
    WaveformParameter = set.WaveformParameter;
    ChordParameter = set.ChordParameter;
    TuningParameter = set.TuningParameter;
}

GorlanAudioProcessor::~GorlanAudioProcessor() = default;

const juce::String GorlanAudioProcessor::getName() const { return "Gorlan"; }
double GorlanAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GorlanAudioProcessor::acceptsMidi() const { return true; }
bool GorlanAudioProcessor::producesMidi() const { return false; }
bool GorlanAudioProcessor::isMidiEffect() const { return false; }
bool GorlanAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* GorlanAudioProcessor::createEditor()
{
    return new GorlanAudioProcessorEditor (*this);
}

bool GorlanAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void GorlanAudioProcessor::PreCalculate() {}

juce::StereoSample GorlanAudioProcessor::ProcessPerSample (juce::StereoSample sample)
{
    return sample;
}

void GorlanAudioProcessor::SeedVoices (juce::int64 seed)
{
    auto& synth = SynthSource.Synth;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<juce::SineWaveVoice*> (synth.getVoice (i)))
            voice->SeedRandom (static_cast<juce::int64> (static_cast<std::uint64_t> (seed) + (std::uint64_t) i));
}

//==============================================================================
void GorlanAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    OversamplingFactor = VoiceOversampling;

    const double reportedRate = getSampleRate();
    ApplySampleRate (reportedRate);

    SetUpDcFilter (reportedRate, maximumExpectedSamplesPerBlock, LastSampleRate);
    SynthSource.Synth.setCurrentPlaybackSampleRate (LastSampleRate * VoiceOversampling);
    SetUpPeakFilters (sampleRate, maximumExpectedSamplesPerBlock, LastSampleRate);

    // Everything the audio thread fills is sized here, so blocks never allocate.
    OutgoingMidi.ensureSize (MidiBufferBytes);
    SynthSource.MidiEvents.ensureSize (MidiBufferBytes);

    const int channels = LargestChannelCount();

    // Built here rather than on the first block: building allocates, and the host reads
    // the latency as soon as preparation returns. The oversampler itself only sets that
    // latency; the voices' mono sum goes down through the decimator built from its filters,
    // held back first by what the up path would have added, so it leaves after that latency.
    InitOversampling (channels);
    PrepareVoiceSum();
}

void GorlanAudioProcessor::PrepareVoiceSum()
{
    const auto maxBlock = (int) std::min<juce::int64> (MaxOversamplingBlock, std::numeric_limits<int>::max() / VoiceOversampling);

    if (VoiceDelay.GetDelay() != GetRenderedSoundDelay())
        VoiceDelay.Prepare (GetRenderedSoundDelay());

    if (Decimator.GetMaxOutputSamples() == maxBlock)
        return;

    int stages = 0;
    for (int factor = VoiceOversampling; factor >= 2; factor /= 2)
        ++stages;

    VoiceSum.setSize (1, maxBlock * VoiceOversampling);
    Decimator.Prepare (stages, maxBlock);
}

void GorlanAudioProcessor::ApplySampleRate (double reportedRate)
{
    if (juce::AudioProcessorVelmora::IsAcceptedSampleRate (reportedRate))
        LastSampleRate = reportedRate;

    const auto oversampledRate = (float) (LastSampleRate * VoiceOversampling);

    for (auto* smoother : { &VoiceParams.Volume, &VoiceParams.PulseWidth, &VoiceParams.SawShape })
        smoother->Mode = 0;

    VoiceParams.Volume.Step = 80.0f / oversampledRate;
    VoiceParams.PulseWidth.Step = 4.0f / oversampledRate;
    VoiceParams.SawShape.Step = 40.0f / oversampledRate;
    VoiceParams.Volume.Current = VoiceParams.Volume.Target;
}

// The high-pass follows every new rate (otherwise its corner moves with the rate ratio: a switch
// from 44.1 to 96 kHz would put it at 43.5 Hz) but keeps the channel count of its first set-up,
// so a later preparation reuses its state's storage.
void GorlanAudioProcessor::SetUpDcFilter (double reportedRate, int maximumBlockSize, double fallbackRate)
{
    if (! DcFilterReady)
    {
        DcFilterReady = true;
        DcFilterChannels = LargestChannelCount();
        DcFilter.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    }

    DcFilter.prepare ({ UsableFilterRate (reportedRate, DcCutoffHz, fallbackRate),
                        (juce::uint32) std::max (0, maximumBlockSize),
                        (juce::uint32) DcFilterChannels });
    DcFilter.setCutoffFrequency (DcCutoffHz);
}

void GorlanAudioProcessor::SetUpPeakFilters (double sampleRate, int maximumBlockSize, double fallbackRate)
{
    Spec = { sampleRate, (juce::uint32) std::max (0, maximumBlockSize), (juce::uint32) getTotalNumOutputChannels() };
    const double coefficientRate = UsableFilterRate (sampleRate, PeakFrequencyHz, fallbackRate);

    // Coefficients first: preparing then sizes the state for their order, which the first
    // processed sample would otherwise do on the audio thread.
    for (auto& filter : PeakFilters)
    {
        filter.coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (coefficientRate, PeakFrequencyHz,
                                                                                   0.3f, 10.0f);
        filter.prepare (Spec);
        filter.reset();
    }
}

int GorlanAudioProcessor::LargestChannelCount() const
{
    return std::max ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), 2 });
}

void GorlanAudioProcessor::releaseResources()
{
    for (auto& filter : PeakFilters)
        filter.reset();
}

//==============================================================================
void GorlanAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    for (int channel = getTotalNumInputChannels();
         channel < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    InitOversampling (buffer.getNumChannels());

    if (OversamplingFactor <= 1 || numSamples == 0 || Oversampler == nullptr)
        return;

    WriteVoiceParameters();
    FilterMidi (midiMessages, numSamples);

    // The oversampler takes at most MaxOversamplingBlock samples at a time.
    const auto chunkLength = (int) juce::jlimit<juce::int64> (1, std::numeric_limits<int>::max(), MaxOversamplingBlock);

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        PlaceChunkEvents (start, length);
        RenderChunk (buffer, start, length);
    }
}

void GorlanAudioProcessor::WriteVoiceParameters() noexcept
{
    const float volume = Normalised (*VolumeParameter);
    const float resonance = Normalised (*ResonanceParameter);
    const float decay = Normalised (*DecayParameter);
    const float pulseWidth = Normalised (*PulseWidthParameter);

    VoiceParams.Volume.Target = volume * volume * volume * 1.41f;
    VoiceParams.Cutoff = Normalised (*CutoffParameter);
    VoiceParams.Resonance = resonance * resonance * resonance * 9.5f + 0.5f;
    VoiceParams.Decay = DecayParameter->GetTranslatedValue();
    VoiceParams.DecayNormalised = decay;
    VoiceParams.EnvelopeDepth = 3.0f * std::sqrt (decay) - 2.5f * decay;
    VoiceParams.Length = LengthParameter->GetTranslatedValue();
    VoiceParams.PulseWidth.Target = pulseWidth;
    VoiceParams.SawShape.Target = std::exp (3.5f - 7.0f * pulseWidth);
    VoiceParams.Waveform = WaveformParameter->GetChoiceIndex();
    // The voices index their chord table with this without checking it.
    VoiceParams.Chord = juce::jlimit (0, LastChordRow, ChordParameter->GetChoiceIndex());
    VoiceParams.Tuning = Normalised (*TuningParameter) - 0.5f;
}

int GorlanAudioProcessor::HeldNoteLimit (int chord) noexcept
{
    return chord == 0 ? 1 : NumVoices;
}

int GorlanAudioProcessor::CountHeldKeys() const
{
    const auto& synth = SynthSource.Synth;
    int held = 0;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (const auto* voice = synth.getVoice (i); voice != nullptr && voice->isKeyDown())
            ++held;

    return held;
}

// Passing events keep their sample positions, so a note sounds when it was played whatever the
// host's block size. Positions outside the block are pulled to its ends.
void GorlanAudioProcessor::FilterMidi (juce::MidiBuffer& midiMessages, int numSamples)
{
    const int limit = HeldNoteLimit (VoiceParams.Chord);
    int held = CountHeldKeys();
    OutgoingMidi.clear();

    for (const auto event : midiMessages)
    {
        if (const auto seed = gorlan::SeedMessage::Decode (event.data, event.numBytes))
            SeedVoices (*seed);

        const int status = event.data[0] & 0xf0;
        const bool noteOn = status == 0x90 && event.numBytes > 2 && event.data[2] > 0;
        const bool noteOff = status == 0x80 || (status == 0x90 && ! noteOn);

        if (noteOn)
        {
            if (held >= limit)
                continue;

            ++held;
        }
        else if (noteOff)
        {
            held = std::max (0, held - 1);
        }

        OutgoingMidi.addEvent (event.data, event.numBytes, juce::jlimit (0, numSamples - 1, event.samplePosition));
    }

    // No copy assignment: it would allocate. Both buffers already have the room.
    midiMessages.clear();
    midiMessages.addEvents (OutgoingMidi, 0, -1, 0);
}

// The chunk's events, on the oversampled timeline the synthesiser renders.
void GorlanAudioProcessor::PlaceChunkEvents (int startSample, int numSamples)
{
    SynthSource.MidiEvents.clear();

    for (const auto event : OutgoingMidi)
        if (event.samplePosition >= startSample && event.samplePosition < startSample + numSamples)
            SynthSource.MidiEvents.addEvent (event.data, event.numBytes,
                                             (event.samplePosition - startSample) * VoiceOversampling);
}

//==============================================================================
// The voices are mono: their sum is rendered once at the oversampled rate, held back by the delay
// that aligns it with the reported latency, decimated once and copied to every channel the
// oversampler carries. While nothing sounds and every filter rests, only the volume keeps moving.
void GorlanAudioProcessor::RenderChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const bool voicesSound = RenderVoicesMono (numSamples);
    const bool silent = ! voicesSound && VoiceDelay.IsSilent() && Decimator.IsSilent();
    CopyVoicesToChannels (buffer, startSample, numSamples, silent);

    if (silent && QuietFrames >= QuietFramesForRest)
    {
        StepVolumeWhileSilent (buffer.getNumChannels() * numSamples);
        return;
    }

    const bool filtersQuiet = RunOutputStage (buffer, startSample, numSamples);
    QuietFrames = silent && filtersQuiet ? QuietFrames + numSamples : 0;

    if (QuietFrames >= QuietFramesForRest)
        PutOutputFiltersToRest();
}

// Far below anything a 24-bit file holds, reached a few tenths of a second after the last tail;
// the filters' exact decay from there to zero would take seconds of work on nothing.
void GorlanAudioProcessor::PutOutputFiltersToRest() noexcept
{
    DcFilter.reset();

    for (auto& filter : PeakFilters)
        filter.reset();
}

// What the synthesiser's audio source does, without a render when no voice can sound.
bool GorlanAudioProcessor::RenderVoicesMono (int numSamples)
{
    const int length = numSamples * VoiceOversampling;
    auto& events = SynthSource.MidiEvents;
    KeyboardState.processNextMidiBuffer (events, 0, length, true);

    if (events.isEmpty() && ! AnyVoiceActive())
    {
        // The delay and the decimator may still be ringing out: they then take silence in.
        if (! (VoiceDelay.IsSilent() && Decimator.IsSilent()))
            VoiceSum.clear (0, 0, length);

        return false;
    }

    VoiceSum.clear (0, 0, length);
    SynthSource.Synth.renderNextBlock (VoiceSum, events, 0, length);
    return true;
}

bool GorlanAudioProcessor::AnyVoiceActive() const noexcept
{
    const auto& synth = SynthSource.Synth;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            return true;

    return false;
}

void GorlanAudioProcessor::CopyVoicesToChannels (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                                 bool silent)
{
    const int carried = std::min (buffer.getNumChannels(), (int) Oversampler->numChannels);

    if (carried > 0 && ! silent)
    {
        float* const first = buffer.getWritePointer (0, startSample);
        VoiceDelay.Process (VoiceSum.getWritePointer (0), numSamples * VoiceOversampling);
        Decimator.Process (VoiceSum.getWritePointer (0), first, numSamples);

        for (int channel = 1; channel < carried; ++channel)
            buffer.copyFrom (channel, startSample, first, numSamples);
    }

    // Silence in a silent decimator stays silence; channels the oversampler does not carry
    // still hold input audio.
    for (int channel = silent ? 0 : std::max (carried, 0); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, startSample, numSamples);
}

// Exactly the steps the output stage would take, for as long as they change anything.
void GorlanAudioProcessor::StepVolumeWhileSilent (int steps) noexcept
{
    auto& volume = VoiceParams.Volume;

    for (int i = 0; i < steps && ! juce::exactlyEqual (volume.Current, volume.Target); ++i)
        volume.Advance();
}

// Frame by frame: within each sample every channel takes the next volume step in turn, so the
// right channel's gain is always exactly one step ahead of the left's, whatever the block size.
bool GorlanAudioProcessor::RunOutputStage (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const bool boostedWaveform = gorlan::FeedsBassBoost (VoiceParams.Waveform);
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();
    bool quiet = true;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const double x = channels[channel][i];
            const double h = channel < DcFilterChannels ? DcFilter.processSample (channel, x) : x;
            const bool boost = boostedWaveform && channel < 2;
            quiet = quiet && std::abs (h) <= RestLevel;
            channels[channel][i] = (float) ((boost ? h + SaturatedBoost (channel, h, quiet) : h) * NextVolumeGain());
        }
    }

    return quiet;
}

float GorlanAudioProcessor::SaturatedBoost (int channel, double highPassed, bool& quiet) noexcept
{
    const float y = PeakFilters[(size_t) channel].processSample ((float) highPassed);
    quiet = quiet && std::abs (y) <= (float) RestLevel;
    const float d = (float) (y - highPassed) * 0.3f;
    return std::sin (juce::jlimit (-HalfPi, HalfPi, d));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GorlanAudioProcessor();
}
