/*
 * Puts one job renderer behind a mutex, so calls from several Python threads on the same object
 * take turns. The bundle path is decoded from system bytes into a file before the renderer loads
 * it.
 */
#include "SharedRenderer.h"

#include "PathBytes.h"

namespace gorlan::python
{
SharedRenderer::SharedRenderer (const std::string& bundle, double sampleRate, int blockSize)
    : BundleFile (render::PathBytes::FromArgument (render::PathBytes::Decode (bundle))),
      Renderer (BundleFile, sampleRate, blockSize)
{
}

std::vector<render::ParameterInfo> SharedRenderer::Parameters()
{
    const std::lock_guard<std::mutex> lock (Turn);
    return Renderer.Parameters();
}

std::array<std::vector<float>, 2> SharedRenderer::Render (const render::RenderJob& job)
{
    const std::lock_guard<std::mutex> lock (Turn);
    return Renderer.RenderToBuffer (job);
}
} // namespace gorlan::python
