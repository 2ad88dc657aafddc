#pragma once

#include <cmath>

// The textbook topology-preserving state-variable low-pass, one sample at a time, with its
// coefficients worked out from the cutoff at every sample as JUCE's StateVariableTPTFilter does:
// the plain filter the voice kernel is held to where JUCE is not built (other processors).
class PlainLowPass
{
public:
    PlainLowPass (double rate, float resonance) : Rate (rate), R2 ((float) (1.0 / resonance)) {}

    float Process (float input, float cutoff) noexcept
    {
        const auto g = (float) std::tan (3.14159265358979323846 * (double) cutoff / Rate);
        const auto h = (float) (1.0 / (1.0 + R2 * g + g * g));
        const float highPass = h * (input - S1 * (g + R2) - S2);
        const float bandPass = highPass * g + S1;
        S1 = highPass * g + bandPass;
        const float lowPass = bandPass * g + S2;
        S2 = bandPass * g + lowPass;
        return lowPass;
    }

private:
    double Rate;
    float R2, S1 = 0, S2 = 0;
};
