#pragma once

#include "TptLowPass.h"

#include <cmath>

// The topology-preserving state-variable low-pass one sample at a time, its coefficients worked
// out from the cutoff at every sample as JUCE's StateVariableTPTFilter does: the plain filter the
// voice kernel is held to where JUCE is not built (other processors). The state update is the
// engine's own step, held to JUCE's filter bit for bit where JUCE is built.
class PlainLowPass
{
public:
    PlainLowPass (double rate, float resonance) : Rate (rate), R2 ((float) (1.0 / resonance)) {}

    float Process (float input, float cutoff) noexcept
    {
        const auto g = (float) std::tan (3.14159265358979323846 * (double) cutoff / Rate);
        const auto h = (float) (1.0 / (1.0 + R2 * g + g * g));
        return gorlan::TptLowPassStep (input, gorlan::TptLowPassCoefficientsOf (g, h, R2), S1, S2);
    }

private:
    double Rate;
    float R2, S1 = 0, S2 = 0;
};
