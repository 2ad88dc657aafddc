#pragma once

// The low-pass output of a topology-preserving state-variable filter, mono, with the same state
// update as juce::dsp::StateVariableTPTFilter. The cutoff comes in as g = tan(π·fc / rate), so a
// caller that changes the cutoff every sample can compute g for many samples at once.
template <typename Sample>
class BasicTptLowPass
{
public:
    void SetResonance (float resonance) noexcept { R2 = (Sample) (1.0 / resonance); }
    void Reset() noexcept { S1 = S2 = 0; }

    // h of the state update for a given g, as the JUCE filter forms it.
    Sample GainFor (Sample g) const noexcept { return (Sample) (1.0 / (1.0 + R2 * g + g * g)); }

    Sample Process (Sample input, Sample g, Sample h) noexcept
    {
        const Sample highPass = h * (input - S1 * (g + R2) - S2);
        const Sample bandPass = highPass * g + S1;
        S1 = highPass * g + bandPass;
        const Sample lowPass = bandPass * g + S2;
        S2 = bandPass * g + lowPass;
        return lowPass;
    }

    // For running several filters side by side in vector lanes, the same update lane by lane.
    Sample GetR2() const noexcept { return R2; }
    void GetState (Sample& s1, Sample& s2) const noexcept { s1 = S1; s2 = S2; }
    void SetState (Sample s1, Sample s2) noexcept { S1 = s1; S2 = s2; }

private:
    Sample R2 = (Sample) 1.4142135623730951, S1 = 0, S2 = 0;
};

using TptLowPass = BasicTptLowPass<float>;
