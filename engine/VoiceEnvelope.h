#pragma once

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
        if (Level < Targets[Stage])
        {
            Level += AttackStep;
            if (Level >= Targets[Stage])
            {
                Level = Targets[Stage];
                Stage = 1;
            }
        }
        else
        {
            Level *= DecayFactors[Gate ? 0 : 1];
            if (Level <= 0.0001f)
                Active = false;
        }
        return Level;
    }
};
} // namespace gorlan
