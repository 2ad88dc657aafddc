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

    double LoadSeconds() const noexcept { return Renderer.LoadSeconds(); }

private:
    std::mutex Turn;
    render::JobRenderer Renderer;
};
} // namespace gorlan::python
