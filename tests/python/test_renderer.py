"""gorlan.Renderer against gorlan-render: the same samples, the same refusals, threads at once."""
import threading
import time

import numpy as np
import pytest

import gorlan
from conftest import LV2_BUNDLE, SHORT_NOTES, command_line_error, write_midi

# Identifier, name, default host value and its text, as the instrument defines them.
PARAMETERS = [
    ("volume", "Volume", 0.5, "+0.0 dB"),
    ("cutoff", "Cutoff", 0.3333, "200 Hz"),
    ("reso", "Resonance", 0.2, "20 %"),
    ("decay", "Decay", 0.3333, "0.10 s"),
    ("length", "Length", 1.0, "5.0 s"),
    ("pwidth", "Pulsewidth", 0.5, "50 %"),
    ("waveform", "Waveform", 0.0, "Saw1"),
    ("chord", "Chord", 1 / 19, "Poly"),
    ("tuning", "Tuning", 0.5, "0 %"),
]


def test_parameters_are_the_nine_with_their_defaults(renderer):
    parameters = renderer.parameters
    assert [(p.identifier, p.name, p.text.strip()) for p in parameters] == \
        [(identifier, name, text) for identifier, name, _, text in PARAMETERS]
    assert [p.default for p in parameters] == pytest.approx([default for _, _, default, _ in PARAMETERS], abs=1e-6)


def test_the_demo_phrase_renders_as_on_the_command_line(renderer, command_line):
    audio = renderer.render(max_tail=2)
    assert audio.dtype == np.float32 and audio.shape[0] == 2 and audio.shape[1] > 10 * 48000
    np.testing.assert_array_equal(audio, command_line("--max-tail", 2))


@pytest.mark.parametrize("source", ["midi", "midi_bytes", "notes"])
def test_each_input_gives_the_command_line_samples(renderer, command_line, tmp_path, source):
    midi = write_midi(tmp_path / "notes.mid", SHORT_NOTES)
    given = {"midi": midi, "midi_bytes": midi.read_bytes(), "notes": SHORT_NOTES}[source]
    settings = {"cutoff": "2 kHz", "reso": 0.75, "waveform": "Square", "volume": "-6 dB"}
    audio = renderer.render(**{source: given}, settings=settings, max_tail=1)
    expected = command_line(midi, *sum((["--set", f"{k}={v}"] for k, v in settings.items()), []), "--max-tail", 1)
    np.testing.assert_array_equal(audio, expected)


def test_settings_do_not_carry_over_to_the_next_render(renderer):
    plain = renderer.render(notes=SHORT_NOTES, max_tail=1)
    renderer.render(notes=SHORT_NOTES, settings={"cutoff": 1.0, "chord": "Fat Moog"}, max_tail=1)
    np.testing.assert_array_equal(renderer.render(notes=SHORT_NOTES, max_tail=1), plain)


@pytest.mark.skipif(LV2_BUNDLE is None, reason="no LV2 bundle named (GORLAN_LV2_BUNDLE)")
def test_the_lv2_bundle_renders_as_on_the_command_line(command_line, tmp_path):
    midi = write_midi(tmp_path / "notes.mid", SHORT_NOTES)
    audio = gorlan.Renderer(LV2_BUNDLE).render(midi, settings={"decay": "200 ms"}, max_tail=1)
    np.testing.assert_array_equal(audio, command_line(midi, "--plugin", LV2_BUNDLE, "--set", "decay=200 ms",
                                                      "--max-tail", 1))


# What gorlan-render refuses, given to the module and to the command line alike.
REFUSED = [
    ({"settings": {"brightness": 0.5}}, ["--set", "brightness=0.5"]),
    ({"settings": {"cutoff": 1.5}}, ["--set", "cutoff=1.5"]),
    ({"settings": {"chord": "Jazz"}}, ["--set", "chord=Jazz"]),
    ({"settings": {"volume": ""}}, ["--set", "volume="]),
    ({"midi": "missing.mid"}, ["missing.mid"]),
]


@pytest.mark.parametrize("arguments, command_line_arguments", REFUSED)
def test_refusals_carry_the_command_line_message(renderer, tmp_path, monkeypatch, arguments, command_line_arguments):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(gorlan.RenderError) as refusal:
        renderer.render(**arguments, max_tail=1)
    assert str(refusal.value) == command_line_error(*command_line_arguments, "-o", tmp_path / "x.wav")


@pytest.mark.parametrize("arguments, message", [
    ({"notes": [(0.0, 128, 100, 0.5)]}, "note 0: the key 128"),
    ({"notes": [(0.0, 60, 0, 0.5)]}, "note 0: the velocity 0"),
    ({"notes": [(-1.0, 60, 100, 0.5)]}, "note 0: the time -1.0"),
    ({"notes": [(0.0, 60, 100, 0.0)]}, "note 0: the length 0.0"),
    ({"notes": [(0.0, 60, 100)]}, "is not (time, key, velocity, length)"),
    ({"notes": []}, "no notes to play"),
    ({"notes": SHORT_NOTES, "midi": "x.mid"}, "give one of midi, midi_bytes and notes"),
    ({"settings": {"cutoff": True}}, "setting 'cutoff'"),
    ({"settings": ["cutoff"]}, "settings must map"),
])
def test_bad_arguments_raise_value_error(renderer, arguments, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        renderer.render(**arguments)


def test_a_missing_plugin_is_refused_as_on_the_command_line(tmp_path):
    missing = tmp_path / "Missing.vst3"
    with pytest.raises(gorlan.RenderError) as refusal:
        gorlan.Renderer(missing)
    assert str(refusal.value) == command_line_error("--plugin", missing, "-o", tmp_path / "x.wav")


def test_two_threads_render_at_once(renderer):
    jobs = [{"notes": [(0.0, 40, 100, 3.0)], "settings": {"waveform": "Square"}},
            {"notes": [(0.0, 64, 90, 3.0)], "settings": {"chord": "Fat Moog"}}]
    serial = [renderer.render(**job, max_tail=1) for job in jobs]
    renderers = [renderer, gorlan.Renderer()]
    results, start = [None, None], threading.Barrier(3)

    def render(index):
        start.wait()
        results[index] = renderers[index].render(**jobs[index], max_tail=1)

    threads = [threading.Thread(target=render, args=(index,)) for index in range(2)]
    for thread in threads:
        thread.start()
    start.wait()
    # This thread wakes every millisecond while they render: it could not, were they holding the
    # interpreter's lock.
    beats = 0
    while all(thread.is_alive() for thread in threads):
        time.sleep(0.001)
        beats += 1
    for thread in threads:
        thread.join()
    assert beats >= 10
    for result, expected in zip(results, serial):
        np.testing.assert_array_equal(result, expected)
