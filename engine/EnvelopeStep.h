#pragma once

#include "simd/Lanes.h"

GORLAN_LANES_BEGIN
// One step of an envelope (VoiceEnvelope): up by attackStep to attack, where the second stage
// begins; from there, and wherever it stands at or above its target, times decayFactor, inactive
// once at most 0.0001. Written once over lanes, its branches as selects: F is float with bool
// masks for one envelope, simd::Float for a vector of them, one to a lane, to the same bits.
template <typename F, typename Mask>
F EnvelopeStep (F& level, Mask& secondStage, Mask& active, F attack, F sustain, F attackStep, F decayFactor) noexcept
{
    const F target = simd::Select (secondStage, sustain, attack);
    const Mask rising = level < target;
    const F attacked = level + attackStep;
    const Mask reached = rising && attacked >= target;
    const F decayed = level * decayFactor;
    level = simd::Select (rising, simd::Select (reached, target, attacked), decayed);
    secondStage = secondStage || reached;
    active = active && (rising || simd::NotAtMost (decayed, F (0.0001f)));
    return level;
}
GORLAN_LANES_END
