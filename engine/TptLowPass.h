#pragma once

namespace gorlan
{
// What one step of the low-pass takes from g = tan(π·fc / rate), its gain term
// h = 1 / (1 + r2·g + g²) and r2 = 1 / resonance: 2gh, 2gh·(g + r2) (which is 2·(1 − h)) and 2g²h.
template <typename F>
struct TptLowPassCoefficients
{
    F K2, C2, M2;
};

template <typename F>
TptLowPassCoefficients<F> TptLowPassCoefficientsOf (F g, F h, F r2) noexcept
{
    const F k2 = (g + g) * h;
    return { k2, k2 * (g + r2), k2 * g };
}

// One step of the topology-preserving state-variable filter's low-pass output over any lane type:
// one filter in a float, several side by side in a vector. JUCE's StateVariableTPTFilter takes
// the high-pass and band-pass outputs on the way, a chain of seven operations from one sample's
// state to the next; written out, the same update needs four and no more operations in all:
//   v = 2gh·s1 + 2g²h·(x − s2),  s1' = s1 + 2gh·(x − s2) − 2gh·(g + r2)·s1,  s2' = s2 + v,
//   low-pass = s2 + v / 2.
template <typename F>
F TptLowPassStep (F input, const TptLowPassCoefficients<F>& c, F& s1, F& s2) noexcept
{
    const F distance = input - s2;
    const F v = c.K2 * s1 + c.M2 * distance;
    const F next1 = (s1 - c.C2 * s1) + c.K2 * distance;
    const F lowPass = s2 + F (0.5f) * v;
    s1 = next1;
    s2 = s2 + v;
    return lowPass;
}

// One mono filter and its state. The cutoff comes in as the step's coefficients, so a caller that
// changes the cutoff every sample can work them out for many samples at once.
class TptLowPass
{
public:
    void SetResonance (float resonance) noexcept { R2 = (float) (1.0 / resonance); }
    void Reset() noexcept { S1 = S2 = 0; }

    float Process (float input, const TptLowPassCoefficients<float>& step) noexcept
    {
        return TptLowPassStep (input, step, S1, S2);
    }

    // For running several filters side by side in vector lanes.
    float GetR2() const noexcept { return R2; }
    void GetState (float& s1, float& s2) const noexcept { s1 = S1; s2 = S2; }
    void SetState (float s1, float s2) noexcept { S1 = s1; S2 = s2; }

private:
    float R2 = 1.4142135623730951f, S1 = 0, S2 = 0;
};
} // namespace gorlan
