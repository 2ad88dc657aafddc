#pragma once

#include "VoiceKernel.h"

namespace gorlan
{
// The chord parameter's positions; the last three have no name and play two unison oscillators.
constexpr int NumChordRows = 20;
constexpr float OscillatorOff = -100.0f;

// Semitone offsets of the four oscillators for each chord row.
constexpr float ChordOffsets[NumChordRows][VoiceKernel::NumOscillators] = {
    { 0, OscillatorOff, OscillatorOff, OscillatorOff },   // Mono
    { 0, OscillatorOff, OscillatorOff, OscillatorOff },   // Poly
    { 0, 4, 7, OscillatorOff },                           // Major4-7
    { 0, 3, 7, OscillatorOff },                           // Minor3-7
    { 0, 4, 8, OscillatorOff },                           // Minor4-8
    { 0, 3, 8, OscillatorOff },                           // Major3-8
    { 0, 5, 8, OscillatorOff },                           // Minor5-8
    { 0, 5, 9, 0 },                                       // Major5-9
    { 0, 5, 10, 1 },                                      // Min 5-10
    { 0, 4, 7, 11 },                                      // Ma4-7-11
    { 0, 3, 7, 10 },                                      // Mi3-7-10
    { 0, 3, 7, 9 },                                       // Min3-7-9
    { -0.1f, 0, 0.1f, 12.05f },                           // Fat Moog
    { -0.1f, 0, 7.04f, 0.1f },                            // Moog 5th
    { -0.11f, -0.05f, 0.05f, 0.11f },                     // Guru Ps1
    { -0.33f, -0.15f, 0.15f, 0.33f },                     // Guru Ps2
    { 0.1f, 0.1f, 12.02f, 16.07f },                       // VengBoyz
    { 0, 0, OscillatorOff, OscillatorOff },
    { 0, 0, OscillatorOff, OscillatorOff },
    { 0, 0, OscillatorOff, OscillatorOff },
};

// "Mono" and "Poly" play one oscillator at full level; every chord halves the oscillator sum.
constexpr float ChordGain (int chordRow) noexcept
{
    return chordRow == 0 || chordRow == 1 ? 1.0f : 0.5f;
}
} // namespace gorlan
