#pragma once

#include "VoiceKernel.h"
#include "Waveforms.h"

// VoiceKernel::RenderTogether in each build's lanes, voice v in lane v of a row, with the widest
// build of the waveforms the processor runs.
GORLAN_IN_ROW_BUILDS (
    void RenderRows (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int numVoices, float* output,
                     int numSamples, WaveformFunction waveforms) noexcept;)
