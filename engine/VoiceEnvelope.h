#pragma once

#include "EnvelopeStep.h"

#include <cstdint>

namespace gorlan
{
// Attack to Targets[0], then exponential decay; Targets[1] is a floor while it is non-zero.
struct VoiceEnvelope
{
    bool Active = false;
    bool Gate = false;
    std::uint8_t Stage = 0;
    float Level = 0;
    float Targets[2] = { 0, 0 };
    float AttackStep = 0.1f;
    float DecayFactors[2] = { 0.99f, 0.99f };

    float Advance() noexcept
    {
        bool secondStage = Stage != 0;
        EnvelopeStep (Level, secondStage, Active, Targets[0], Targets[1], AttackStep, DecayFactors[Gate ? 0 : 1]);
        Stage = secondStage ? 1 : 0;
        return Level;
    }
};
} // namespace gorlan
