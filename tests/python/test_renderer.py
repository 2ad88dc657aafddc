"""gorlan.Renderer against gorlan-render: the same samples, the same refusals, threads at once."""
import json
import re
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


def test_seeds_and_automation_give_the_command_line_samples(renderer, command_line, tmp_path):
    midi = write_midi(tmp_path / "notes.mid", SHORT_NOTES)
    sweep = {"cutoff": [[0, 0.1], [0.5, "5 kHz"]], "chord": {"interpolation": "step", "points": [[0, "Poly"], [0.2, "Fat Moog"]]}}
    (tmp_path / "sweep.json").write_text(json.dumps(sweep))
    for seed in (0, 7):
        expected = command_line(midi, "--seed", seed, "--automation", tmp_path / "sweep.json", "--max-tail", 1)
        np.testing.assert_array_equal(renderer.render(midi, automation=sweep, seed=seed, max_tail=1), expected)
        np.testing.assert_array_equal(renderer.render(midi, automation=tmp_path / "sweep.json", seed=seed, max_tail=1),
                                      expected)
    assert not np.array_equal(renderer.render(midi, seed=0, max_tail=1), renderer.render(midi, seed=7, max_tail=1))


def test_without_a_seed_the_phases_are_random(renderer):
    first, second = (renderer.render(notes=SHORT_NOTES, seed=None, max_tail=1) for _ in range(2))
    assert first.shape[0] == second.shape[0] and not np.array_equal(first, second)


def test_settings_do_not_carry_over_to_the_next_render(renderer):
    plain = renderer.render(notes=SHORT_NOTES, max_tail=1)
    renderer.render(notes=SHORT_NOTES, settings={"cutoff": 1.0, "chord": "Fat Moog"}, max_tail=1)
    np.testing.assert_array_equal(renderer.render(notes=SHORT_NOTES, max_tail=1), plain)


@pytest.mark.skipif(LV2_BUNDLE is None, reason="no LV2 bundle named (GORLAN_LV2_BUNDLE)")
def test_the_lv2_bundle_renders_as_on_the_command_line(command_line, tmp_path):
    midi = write_midi(tmp_path / "notes.mid", SHORT_NOTES)
    # JUCE's LV2 hosting shows no value texts: host values only.
    audio = gorlan.Renderer(LV2_BUNDLE).render(midi, settings={"decay": 0.2}, max_tail=1)
    np.testing.assert_array_equal(audio, command_line(midi, "--plugin", LV2_BUNDLE, "--set", "decay=0.2",
                                                      "--max-tail", 1))


# What gorlan-render refuses, given to the module and to the command line alike; an automation
# document is written to a file for both.
REFUSED = [
    ({"settings": {"brightness": 0.5}}, ["--set", "brightness=0.5"]),
    ({"settings": {"cutoff": 1.5}}, ["--set", "cutoff=1.5"]),
    ({"settings": {"chord": "Jazz"}}, ["--set", "chord=Jazz"]),
    ({"settings": {"volume": ""}}, ["--set", "volume="]),
    ({"settings": {"volume": 0}}, ["--set", "volume=0"]),
    ({"midi": "missing.mid"}, ["missing.mid"]),
    ({"state": "missing.state"}, ["--state", "missing.state"]),
    ({"automation": {"brightness": [[0, 0.5]]}}, []),
    ({"automation": {"cutoff": [[1, 0.5], [0.5, 0.2]]}}, []),
    ({"automation": {"cutoff": [[0, 2]]}}, []),
    ({"automation": {"chord": {"interpolation": "cubic", "points": [[0, 0]]}}}, []),
    ({"automation": "{\"cutoff\": [[0, 0.5]"}, []),
]


@pytest.mark.parametrize("arguments, command_line_arguments", REFUSED)
def test_refusals_carry_the_command_line_message(renderer, tmp_path, monkeypatch, arguments, command_line_arguments):
    monkeypatch.chdir(tmp_path)
    if "automation" in arguments:
        document = arguments["automation"]
        (tmp_path / "moves.json").write_text(document if isinstance(document, str) else json.dumps(document))
        arguments, command_line_arguments = {"automation": "moves.json"}, ["--automation", "moves.json"]
    # The module names its notes "notes", the command line the MIDI file they are written to.
    midi = write_midi(tmp_path / "notes.mid", SHORT_NOTES)
    notes = {} if "midi" in arguments else {"notes": SHORT_NOTES}
    with pytest.raises(gorlan.RenderError) as refusal:
        renderer.render(**notes, **arguments, max_tail=1)
    expected = command_line_error(*([midi] if notes else []), *command_line_arguments,
                                  "--max-tail", 1, "-o", tmp_path / "x.wav")
    assert str(refusal.value) == expected.replace(midi.name, "notes")


@pytest.mark.parametrize("arguments, message", [
    ({"notes": [(0.0, 128, 100, 0.5)]}, "notes: note 1: the key must be from 0 to 127, got 128"),
    ({"notes": [(0.0, 60, 0, 0.5)]}, "notes: note 1: the velocity"),
    ({"notes": []}, "notes: the MIDI file has no notes"),
    ({"automation": {"cutoff": "up"}}, "automation: \"cutoff\": expected a list"),
])
def test_what_only_the_module_takes_is_refused_in_the_same_words(renderer, arguments, message):
    with pytest.raises(gorlan.RenderError, match=re.escape(message)):
        renderer.render(**arguments)


@pytest.mark.parametrize("arguments, message", [
    ({"notes": [(0.0, 60, 100)]}, "is not (time, key, velocity, length)"),
    ({"notes": [(0.0, 60.5, 100, 1.0)]}, "is not (seconds, whole key, whole velocity, seconds)"),
    ({"notes": SHORT_NOTES, "midi": "x.mid"}, "give one of midi, midi_bytes and notes"),
    ({"settings": {"cutoff": True}}, "setting 'cutoff'"),
    ({"settings": ["cutoff"]}, "settings must map"),
    ({"seed": -1}, "seed must be a whole number from 0"),
    ({"seed": 1.5}, "seed must be a whole number from 0"),
    ({"max_tail": -1}, "max_tail must be a number of seconds from 0 to 600"),
    ({"midi": 42}, "midi must be a path"),
])
def test_arguments_of_the_wrong_kind_raise_value_error(renderer, arguments, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        renderer.render(**arguments)


@pytest.mark.parametrize("arguments", [{"sample_rate": 4000}, {"sample_rate": 44100.5}, {"block_size": 0}])
def test_renderer_settings_out_of_range_raise_value_error(arguments):
    with pytest.raises(ValueError, match="must be a whole number"):
        gorlan.Renderer(**arguments)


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
