#pragma once

#include "EnvelopeStep.h"
#include "VoiceEnvelope.h"
#include "VoiceLanes.h"

GORLAN_LANES_BEGIN
// VoiceEnvelope::Advance for a vector of voices, one envelope to a lane, by the same EnvelopeStep.
// The gate is fixed for a stretch, so the decay factor is picked once.
struct EnvelopeLanes
{
    using F = simd::Float;
    using Mask = decltype (F() < F());

    F Level, Attack, Sustain, AttackStep, DecayFactor;
    Mask SecondStage, Active;

    // Lanes past the last voice hold a silent envelope.
    void Load (VoiceEnvelope* const* envelopes, int vector, int voices) noexcept
    {
        const auto take = [&] (auto field) { return VoiceLanes::Gather (vector, voices, [&] (int v) { return v < 0 ? 0.0f : field (*envelopes[v]); }); };
        Level = take ([] (const VoiceEnvelope& e) { return e.Level; });
        Attack = take ([] (const VoiceEnvelope& e) { return e.Targets[0]; });
        Sustain = take ([] (const VoiceEnvelope& e) { return e.Targets[1]; });
        AttackStep = take ([] (const VoiceEnvelope& e) { return e.AttackStep; });
        DecayFactor = take ([] (const VoiceEnvelope& e) { return e.DecayFactors[e.Gate ? 0 : 1]; });
        SecondStage = take ([] (const VoiceEnvelope& e) { return e.Stage != 0 ? 1.0f : 0.0f; }) != F (0.0f);
        Active = take ([] (const VoiceEnvelope& e) { return e.Active ? 1.0f : 0.0f; }) != F (0.0f);
    }

    void Save (VoiceEnvelope* const* envelopes, int vector, int voices) const noexcept
    {
        VoiceLanes::Scatter (Level, vector, voices, [&] (int v, float x) { envelopes[v]->Level = x; });
        VoiceLanes::Scatter (simd::Select (SecondStage, F (1.0f), F (0.0f)), vector, voices,
                             [&] (int v, float x) { envelopes[v]->Stage = x != 0.0f ? 1 : 0; });
        VoiceLanes::Scatter (simd::Select (Active, F (1.0f), F (0.0f)), vector, voices,
                             [&] (int v, float x) { envelopes[v]->Active = x != 0.0f; });
    }

    // Lanes whose level only ever takes two values from here on: held at its floor, or at rest.
    Mask Settled() const noexcept
    {
        return (SecondStage && Level <= Sustain && Sustain > F (0.0f)) || Level == F (0.0f);
    }

    F Advance() noexcept
    {
        return EnvelopeStep (Level, SecondStage, Active, Attack, Sustain, AttackStep, DecayFactor);
    }
};
GORLAN_LANES_END
