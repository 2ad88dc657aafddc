#pragma once

#include "JobRenderer.h"

#include <mutex>
#include <string>
#include <vector>

namespace gorlan::python
{
// The renderer one Python object holds. Python threads may share it: their calls take turns,
// while different renderers render at once.
class SharedRenderer
{
public:
    // bundle: the path as the system's bytes. Throws render::RenderError with the command line's
    // message when the plug-in does not load.
    SharedRenderer (const std::string& bundle, double sampleRate, int blockSize);

    std::vector<render::ParameterInfo> Parameters();

    // Left, then right. Throws render::RenderError with the command line's message.
    std::array<std::vector<float>, 2> Render (const render::RenderJob& job);

    // Runs work with the job renderer, in turn with every other call.
    template <typename Work>
    auto Use (Work&& work)
    {
        const std::lock_guard<std::mutex> lock (Turn);
        return work (Renderer);
    }

    const render::JobRenderer& Jobs() const noexcept { return Renderer; }
    const juce::File& Bundle() const noexcept { return BundleFile; }
    double LoadSeconds() const noexcept { return Renderer.LoadSeconds(); }

private:
    std::mutex Turn;
    juce::File BundleFile;
    render::JobRenderer Renderer;
};
} // namespace gorlan::python
