// The compiled half of the Python package gorlan: the renderer, batch jobs, note lists as MIDI and
// the renderer's error. The package's Python half checks and converts the arguments and documents
// the API.
#include "BatchJobs.h"
#include "JobArguments.h"
#include "NoteListMidi.h"
#include "PathBytes.h"
#include "RenderError.h"
#include "SharedRenderer.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>

namespace py = pybind11;

namespace gorlan::python
{
namespace
{
std::unique_ptr<SharedRenderer> LoadRenderer (const std::string& bundle, double sampleRate, int blockSize)
{
    // The interpreter's lock is released while the plug-in loads, so other Python threads run
    // meanwhile; only C++ objects are touched until the lock is taken back as the scope ends.
    const py::gil_scoped_release released;
    return std::make_unique<SharedRenderer> (bundle, sampleRate, blockSize);
}

py::array_t<float> AsArray (const std::array<std::vector<float>, 2>& channels)
{
    // The array is channels by frames, for example 2 by 44100 for one second at 44.1 kHz; the
    // frame count is taken from the left channel.
    const auto frames = static_cast<py::ssize_t> (channels.front().size());
    py::array_t<float> array ({ static_cast<py::ssize_t> (channels.size()), frames });

    for (size_t c = 0; c < channels.size(); ++c)
        std::memcpy (array.mutable_data (static_cast<py::ssize_t> (c)), channels[c].data(), channels[c].size() * sizeof (float));

    return array;
}

py::array_t<float> Render (SharedRenderer& renderer, const JobArguments& arguments)
{
    std::array<std::vector<float>, 2> channels;
    {
        // The render runs without the interpreter's lock; the numpy array is built only after the
        // lock is taken back as this scope closes.
        const py::gil_scoped_release released;
        channels = renderer.Render (MakeJob (arguments));
    }
    return AsArray (channels);
}

py::dict RunJob (SharedRenderer& renderer, const std::string& json, const std::string& folder)
{
    BatchJobRun run;
    {
        const py::gil_scoped_release released;
        run = RunBatchJob (renderer, json, folder);
    }
    py::dict outcome;
    // The output path is decoded with Python's file-system encoding, so a name that is not valid
    // UTF-8 still reaches Python as a str; reinterpret_steal takes ownership of the new reference.
    outcome["output"] = py::reinterpret_steal<py::object> (PyUnicode_DecodeFSDefaultAndSize (run.Output.data(),
                                                                                           (py::ssize_t) run.Output.size()));
    outcome["frames"] = run.Frames;
    outcome["peak"] = run.Peak;
    // An empty warning becomes None rather than an empty string.
    outcome["warning"] = run.Warning.empty() ? py::object (py::none()) : py::str (run.Warning);
    return outcome;
}

py::array_t<float> RenderJob (SharedRenderer& renderer, const std::string& json, const std::string& folder)
{
    std::array<std::vector<float>, 2> channels;
    {
        const py::gil_scoped_release released;
        channels = RenderBatchJob (renderer, json, folder);
    }
    return AsArray (channels);
}

py::bytes NotesToMidi (const std::vector<std::tuple<double, int, int, double>>& notes)
{
    std::vector<render::JobNote> jobNotes;

    for (const auto& [time, key, velocity, length] : notes)
        jobNotes.push_back ({ time, key, velocity, length });

    const auto file = render::NoteListMidi (jobNotes, "notes");
    // The MIDI file's bytes are copied into a new Python bytes object.
    return { static_cast<const char*> (file.getData()), file.getSize() };
}

py::list Parameters (SharedRenderer& renderer)
{
    std::vector<render::ParameterInfo> parameters;
    {
        const py::gil_scoped_release released;
        parameters = renderer.Parameters();
    }
    py::list described;

    for (const auto& parameter : parameters)
        described.append (py::make_tuple (parameter.Identifier.toStdString(), parameter.Name.toStdString(),
                                          parameter.Default, parameter.DefaultText.toStdString()));

    return described;
}

// The message as the command line prints it after "gorlan-render: ".
void TranslateRenderErrors (py::module_& module)
{
    // Static, so the exception type outlives this call for the translator, which captures nothing;
    // it is based on RuntimeError, so except RuntimeError catches it too.
    static const py::exception<render::RenderError> renderError (module, "RenderError", PyExc_RuntimeError);
    py::register_exception_translator ([] (std::exception_ptr thrown)
    {
        try
        {
            // Exceptions other than RenderError leave this translator for pybind11's next one.
            if (thrown)
                std::rethrow_exception (thrown);
        }
        catch (const render::RenderError& error)
        {
            // Each carriage return or line feed becomes a space and the ends are trimmed, so a
            // message that spans lines reads as one.
            const auto message = render::PathBytes::Printable (juce::String::fromUTF8 (error.what()));
            PyErr_SetString (renderError.ptr(), message.replaceCharacters ("\r\n", "  ").trim().toRawUTF8());
        }
    });
}

void BindJobArguments (py::module_& module)
{
    py::class_<JobArguments> (module, "JobArguments")
        .def (py::init<>())
        .def_readwrite ("midi_file", &JobArguments::MidiFile)
        .def_property ("midi_bytes", [] (const JobArguments& arguments) { return arguments.MidiBytes; },
                       [] (JobArguments& arguments, std::optional<py::bytes> bytes)
                       { arguments.MidiBytes = bytes.has_value() ? std::optional<std::string> (*bytes) : std::nullopt; })
        .def_readwrite ("notes", &JobArguments::Notes)
        .def_readwrite ("settings", &JobArguments::Settings)
        .def_readwrite ("automation_json", &JobArguments::AutomationJson)
        .def_readwrite ("automation_file", &JobArguments::AutomationFile)
        .def_readwrite ("state_file", &JobArguments::StateFile)
        .def_readwrite ("seed", &JobArguments::Seed)
        .def_readwrite ("max_tail", &JobArguments::MaxTailSeconds)
        .def_readwrite ("allow_silence", &JobArguments::AllowSilence);
}
} // namespace
} // namespace gorlan::python

PYBIND11_MODULE (_gorlan, module)
{
    using namespace gorlan::python;
    // JUCE once for the process, never shut down: renderers may live until the interpreter exits.
    juce::initialiseJuce_GUI();
    TranslateRenderErrors (module);
    // pybind11 finds numpy's C API on first use, importing numpy, which lets go of the interpreter's
    // lock; two threads returning their first renders at once would deadlock there. So now.
    py::array_t<float> (0);
    BindJobArguments (module);
    module.def ("notes_to_midi", &NotesToMidi);
    // Lets a caller read a batch line's rate and block size before choosing or creating a Renderer
    // for it.
    module.def ("batch_job_rate_and_block", &BatchJobRateAndBlock);

    py::class_<SharedRenderer> (module, "Renderer")
        .def (py::init (&LoadRenderer), py::arg ("bundle"), py::arg ("sample_rate"), py::arg ("block_size"))
        .def ("parameters", &Parameters)
        .def ("render", &Render)
        .def ("run_job", &RunJob)
        .def ("render_job", &RenderJob)
        .def_property_readonly ("load_seconds", &SharedRenderer::LoadSeconds);
}
