#pragma once

// One oscillator's value by the waveform laws, written out plainly, one sample at a time: the
// reference the engine's lanes are held to. Free of JUCE, so it builds wherever the engine does.
float PlainWaveform (int waveform, double phase, float d, float b) noexcept;
