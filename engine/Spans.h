#pragma once

// The spans of samples the engine speaks of, from the largest to the smallest:
//
//  - host block:        what the host hands processBlock, at the host rate, any length.
//  - oversampled chunk: the part of a host block rendered in one go at eight times the host rate;
//                       as long as the largest block the host prepared for, so usually the block.
//  - stretch:           what the synthesiser asks its voices for in one call: the samples of a
//                       chunk between two MIDI events.
//  - run:               RunLength samples or fewer; the voice kernel steps a voice's serial state
//                       over a run, then works its waveforms and filter over the run in vector lanes.
namespace gorlan
{
constexpr int OversamplingFactor = 8;
constexpr int RunLength = 64;
} // namespace gorlan
