#pragma once

#include <cstdint>

#include "SmoothedParameter.h"

// The one record the processor fills each block and every voice reads.
// The plain fields start at values that are safe to divide by before the first block fills them.
struct VoiceParameters
{
    SmoothedParameter Volume;
    float Decay = 0.1f;
    float Resonance = 0.5f;
    float Cutoff = 0;
    float Length = 1;
    float EnvelopeDepth = 0;
    float DecayNormalised = 0;
    int32_t Chord = 0;
    int32_t Waveform = 0;
    SmoothedParameter PulseWidth, SawShape;
    float Tuning = 0;
};

static_assert (sizeof (VoiceParameters) == 27 * 4, "VoiceParameters is 27 four-byte fields");
