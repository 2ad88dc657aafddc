/*
 * Computes one oscillator sample from a waveform index, a phase in radians and two shape values d
 * and b. PlainWaveform turns the phase into a cycle fraction p in [0, 1) and an offset e = d -
 * 0.5, then hands them to one helper per waveform. Cases 4 and 5 take the raw phase instead, and
 * any index outside 0 to 5 takes the rounded square.
 */
#include "PlainWaveforms.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float TwoPiSingle = 6.2831855f;
constexpr double TwoPiAsSingle = 6.2831854820251465;

float Saw1 (float p, float b) noexcept
{
    if (b > 1.0f)
    {
        const float steepness = b - 1.0f;
        const auto centred = static_cast<float> (static_cast<double> (p - 0.5f) * 3.14159265358979323846);
        const float angle = std::clamp (steepness * centred, -1.5707964f, 1.5707964f);
        return 0.667f * std::sin (angle) / std::min (steepness, 1.0f);
    }

    // When b is 1 or less, the divisor shrinks with b and the ramp repeats more often. For
    // example, b = 0.25 gives a divisor of 0.5, so p/0.5 wraps twice per cycle.
    const float ramp = p / (0.6666667f * b + 0.3333333f);
    return 2.0f * (ramp - std::floor (ramp)) - 1.0f;
}

float Saw2 (float p, float d, float e) noexcept
{
    const float twoE = 2.0f * e;
    const float boost = 1.0f + 3.0f * (twoE * twoE) * (twoE * twoE);
    return boost * std::clamp (8.01f * (p - d), -0.5f, 0.5f);
}

float Square (float p, float d) noexcept
{
    // A pulse that is d - 1 for the first d of the cycle and d after it. Its mean is d(d - 1) + (1
    // - d)d = 0, so every width stays centred.
    return p < d ? d - 1.0f : d;
}

float Tri (float p, float d) noexcept
{
    const float rise = 3.0f * p;
    const float t = rise <= 3.0f * d ? rise : 6.0f * d - rise;
    return t < 0.0f ? -0.75f : std::min (t, 1.5f) - 0.75f;
}

float SelfModulatedSine (double phase, float modulator, float e) noexcept
{
    // When d = 0.5, e is 0, so the offset vanishes and both self-modulated cases reduce to a plain
    // sine of the phase.
    const float offset = e * modulator * TwoPiSingle;
    return std::sin (static_cast<float> (phase + static_cast<double> (offset)));
}

float RoundedSquare (double phase) noexcept
{
    const float u = 10.0f * std::sin (static_cast<float> (phase));
    return std::atan (u * std::abs (u));
}
} // namespace

float PlainWaveform (int waveform, double phase, float d, float b) noexcept
{
    const auto cycles = static_cast<float> (phase / TwoPiAsSingle);
    const float p = cycles - std::floor (cycles);
    const float e = d - 0.5f;

    switch (waveform)
    {
        case 0:  return Saw1 (p, b);
        case 1:  return Saw2 (p, d, e);
        case 2:  return Square (p, d);
        case 3:  return Tri (p, d);
        case 4:  return SelfModulatedSine (phase, std::sin (static_cast<float> (phase)), e);
        case 5:  return SelfModulatedSine (phase, std::cos (static_cast<float> (2.0 * phase)), e);
        default: return RoundedSquare (phase);
    }
}
