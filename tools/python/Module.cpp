// The compiled half of the Python package gorlan: the renderer and its errors. The package's
// Python half checks and converts arguments and documents the API.
#include "MessageThread.h"
#include "RenderError.h"
#include "Renderer.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>

namespace py = pybind11;

namespace gorlan::python
{
namespace
{
std::unique_ptr<Renderer> LoadRenderer (const std::string& bundle, double sampleRate, int blockSize)
{
    MessageThread::Start();
    const py::gil_scoped_release released;
    return std::make_unique<Renderer> (bundle, sampleRate, blockSize);
}

py::array_t<float> AsArray (const RenderedChannels& channels)
{
    const auto frames = static_cast<py::ssize_t> (channels.front().size());
    py::array_t<float> array ({ static_cast<py::ssize_t> (channels.size()), frames });

    for (size_t c = 0; c < channels.size(); ++c)
        std::memcpy (array.mutable_data (static_cast<py::ssize_t> (c)), channels[c].data(), channels[c].size() * sizeof (float));

    return array;
}

py::array_t<float> Render (Renderer& renderer, const RenderRequest& request)
{
    RenderedChannels channels;
    {
        const py::gil_scoped_release released;
        channels = renderer.Render (request);
    }
    return AsArray (channels);
}

py::tuple AsTuple (const ParameterDescription& parameter)
{
    return py::make_tuple (parameter.Identifier, parameter.Name, parameter.Default, parameter.Text);
}
} // namespace
} // namespace gorlan::python

PYBIND11_MODULE (_gorlan, module)
{
    using namespace gorlan::python;
    py::register_exception<gorlan::render::RenderError> (module, "RenderError", PyExc_RuntimeError);

    py::class_<RenderRequest> (module, "RenderRequest")
        .def (py::init<>())
        .def_readwrite ("midi_file", &RenderRequest::MidiFile)
        .def_property ("midi_bytes", [] (const RenderRequest& request) { return request.MidiBytes; },
                       [] (RenderRequest& request, std::optional<py::bytes> bytes)
                       { request.MidiBytes = bytes.has_value() ? std::optional<std::string> (*bytes) : std::nullopt; })
        .def_readwrite ("settings", &RenderRequest::Settings)
        .def_readwrite ("max_tail", &RenderRequest::MaxTailSeconds)
        .def_readwrite ("allow_silence", &RenderRequest::AllowSilence);

    py::class_<Renderer> (module, "Renderer")
        .def (py::init (&LoadRenderer), py::arg ("bundle"), py::arg ("sample_rate"), py::arg ("block_size"))
        .def ("parameters", [] (Renderer& renderer)
        {
            py::list parameters;

            for (const auto& parameter : renderer.Parameters())
                parameters.append (AsTuple (parameter));

            return parameters;
        })
        .def ("render", &Render);

    module.def ("hand_over_message_thread", &MessageThread::HandOverToCaller, py::call_guard<py::gil_scoped_release>());
}
