#pragma once

namespace gorlan
{
// One step of a topology-preserving state-variable filter's low-pass output, with the state
// update of juce::dsp::StateVariableTPTFilter, over any lane type: one filter in a float, several
// side by side in a vector. g = tan(π·fc / rate), h its gain term, r2 = 1 / resonance.
template <typename F>
F TptLowPassStep (F input, F g, F h, F r2, F& s1, F& s2) noexcept
{
    const F highPass = h * (input - s1 * (g + r2) - s2);
    const F bandPass = highPass * g + s1;
    s1 = highPass * g + bandPass;
    const F lowPass = bandPass * g + s2;
    s2 = bandPass * g + lowPass;
    return lowPass;
}

// One mono filter and its state. The cutoff comes in as g, so a caller that changes the cutoff
// every sample can work out g for many samples at once.
class TptLowPass
{
public:
    void SetResonance (float resonance) noexcept { R2 = (float) (1.0 / resonance); }
    void Reset() noexcept { S1 = S2 = 0; }

    float Process (float input, float g, float h) noexcept { return TptLowPassStep (input, g, h, R2, S1, S2); }

    // For running several filters side by side in vector lanes.
    float GetR2() const noexcept { return R2; }
    void GetState (float& s1, float& s2) const noexcept { s1 = S1; s2 = S2; }
    void SetState (float s1, float s2) noexcept { S1 = s1; S2 = s2; }

private:
    float R2 = 1.4142135623730951f, S1 = 0, S2 = 0;
};
} // namespace gorlan
