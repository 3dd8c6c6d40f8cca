#!/usr/bin/env python3
"""Synthesises the game's sound clips into resources/Audio/ as 16-bit mono WAV files.

Effects are short clicks and chimes; the two music clips are simple looping tunes. Only the
standard library is used and the noise generator has a fixed seed, so every run writes the same
bytes.  Usage: tools/make_sounds.py [output folder]
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050
rng = random.Random(20240611)


def note(name):
    """Frequency of a note such as 'A4' or 'C#5'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semitone = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semitone += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semitone -= 1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semitone + 12 * (octave - 4)) / 12.0)


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(buffer, samples, start_seconds, gain=1.0):
    start = int(start_seconds * RATE)
    end = min(len(buffer), start + len(samples))
    for i in range(start, end):
        buffer[i] += samples[i - start] * gain


def tone(freq, seconds, harmonics=(1.0,), attack=0.005, decay=None, release=0.02, vibrato=0.0):
    """A tone with a few harmonics and an attack / exponential decay / release envelope."""
    count = int(seconds * RATE)
    out = [0.0] * count
    norm = sum(abs(h) for h in harmonics) or 1.0
    two_pi = 2 * math.pi
    phase = 0.0
    for i in range(count):
        t = i / RATE
        f = freq * (1 + vibrato * math.sin(two_pi * 5.0 * t))
        phase += two_pi * f / RATE
        value = 0.0
        for k, h in enumerate(harmonics, start=1):
            value += h * math.sin(phase * k)
        env = 1.0
        if t < attack:
            env = t / attack
        if decay:
            env *= math.exp(-t / decay)
        remaining = seconds - t
        if remaining < release:
            env *= max(0.0, remaining / release)
        out[i] = value / norm * env
    return out


def sweep(start_freq, end_freq, seconds, decay=0.05):
    count = int(seconds * RATE)
    out = [0.0] * count
    phase = 0.0
    for i in range(count):
        t = i / RATE
        f = start_freq + (end_freq - start_freq) * (i / count)
        phase += 2 * math.pi * f / RATE
        remaining = seconds - t
        env = math.exp(-t / decay) * min(1.0, remaining / 0.005)
        out[i] = math.sin(phase) * env
    return out


def noise_click(seconds, decay):
    count = int(seconds * RATE)
    out = [0.0] * count
    last = 0.0
    for i in range(count):
        t = i / RATE
        last = 0.6 * last + 0.4 * rng.uniform(-1, 1)  # a little low-passed
        out[i] = last * math.exp(-t / decay)
    return out


def normalise(samples, peak=0.8):
    top = max((abs(s) for s in samples), default=0.0)
    if top == 0:
        return samples
    return [s * peak / top for s in samples]


def write_wav(path, samples):
    frames = bytearray()
    for s in samples:
        frames += struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


# --- effects ---------------------------------------------------------------------------------


def switch1():
    """A caught word: a bright two-step chime."""
    buffer = silence(0.32)
    mix_into(buffer, noise_click(0.01, 0.002), 0.0, 0.3)
    mix_into(buffer, tone(note("E6"), 0.14, (1.0, 0.3, 0.1), decay=0.05), 0.0)
    mix_into(buffer, tone(note("B6"), 0.22, (1.0, 0.25), decay=0.07), 0.07)
    return normalise(buffer, 0.7)


def switch2():
    """A tap that does nothing: a short dull click."""
    buffer = silence(0.09)
    mix_into(buffer, noise_click(0.02, 0.004), 0.0, 0.5)
    mix_into(buffer, sweep(520, 300, 0.08, decay=0.018), 0.0)
    return normalise(buffer, 0.6)


def warning():
    """The rival caught a word: two falling beeps."""
    buffer = silence(0.5)
    mix_into(buffer, tone(note("A5"), 0.16, (1.0, 0.0, 0.3), release=0.03), 0.0)
    mix_into(buffer, tone(note("E5"), 0.22, (1.0, 0.0, 0.3), release=0.08), 0.2)
    return normalise(buffer, 0.65)


def welldone():
    """A won game: a rising major arpeggio with a held top note."""
    buffer = silence(1.5)
    for i, name in enumerate(["C5", "E5", "G5", "C6"]):
        length = 1.0 if name == "C6" else 0.35
        mix_into(buffer, tone(note(name), length, (1.0, 0.4, 0.15), decay=0.45, release=0.1, vibrato=0.003), i * 0.11)
    mix_into(buffer, tone(note("G6"), 0.8, (1.0, 0.2), decay=0.3, release=0.1), 0.44, 0.4)
    return normalise(buffer, 0.75)


def fail():
    """A lost game: a slow falling minor line."""
    buffer = silence(1.3)
    for i, name in enumerate(["E4", "D#4", "D4", "C#4"]):
        length = 0.7 if i == 3 else 0.26
        mix_into(buffer, tone(note(name), length, (1.0, 0.5, 0.25, 0.1), decay=0.5, release=0.12, vibrato=0.006), i * 0.22)
    return normalise(buffer, 0.7)


# --- music -----------------------------------------------------------------------------------


def song(tempo, bars, chords, melody, bass_pattern, lead_harmonics, pad_gain, swing=0.0):
    """A looping tune: a chord pad, a bass line and a melody, over `bars` bars of four beats.

    `chords` gives one chord (a list of notes) per bar, repeated as needed; `melody` is a list of
    (beat, note, beats) entries within the whole loop; `bass_pattern` lists beats within a bar on
    which the chord's root sounds an octave down. Notes end before the loop does, so it repeats
    without a click.
    """
    beat = 60.0 / tempo
    total = bars * 4 * beat
    buffer = silence(total)
    for bar in range(bars):
        chord = chords[bar % len(chords)]
        start = bar * 4 * beat
        for name in chord:
            mix_into(buffer, tone(note(name), 4 * beat - 0.02, (1.0, 0.2), attack=0.08, release=0.25), start, pad_gain)
        root = note(chord[0]) / 2
        for b in bass_pattern:
            mix_into(buffer, tone(root, beat * 0.9, (1.0, 0.5, 0.2), decay=0.4, release=0.05), start + b * beat, 0.35)
    for at, name, beats in melody:
        offset = swing * beat if (at * 2) % 2 == 1 else 0.0
        mix_into(buffer, tone(note(name), beats * beat * 0.95, lead_harmonics, decay=0.6, release=0.06, vibrato=0.004),
                 at * beat + offset, 0.5)
    # A soft tick on every beat keeps the pulse.
    for b in range(bars * 4):
        mix_into(buffer, noise_click(0.03, 0.006), b * beat, 0.08 if b % 2 else 0.14)
    return normalise(buffer, 0.7)


def upbeat_feeling():
    chords = [["C4", "E4", "G4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"], ["G3", "B3", "D4"]]
    phrase = [(0, "E5", 1), (1, "G5", 1), (2, "A5", 0.5), (2.5, "G5", 0.5), (3, "E5", 1),
              (4, "C5", 1), (5, "E5", 1), (6, "D5", 1.5), (7.5, "C5", 0.5),
              (8, "A4", 1), (9, "C5", 1), (10, "F5", 1), (11, "E5", 1),
              (12, "D5", 1), (13, "G5", 1), (14, "B4", 1), (15, "D5", 1)]
    answer = [(0, "G5", 0.5), (0.5, "A5", 0.5), (1, "G5", 1), (2, "E5", 1), (3, "C5", 1),
              (4, "E5", 1), (5, "A5", 1), (6, "G5", 2),
              (8, "F5", 1), (9, "A5", 1), (10, "C6", 1), (11, "A5", 1),
              (12, "G5", 1), (13, "F5", 1), (14, "D5", 1), (15, "B4", 1)]
    melody = [(b, n, l) for b, n, l in phrase] + [(b + 16, n, l) for b, n, l in answer]
    melody += [(b + 32, n, l) for b, n, l in phrase]
    return song(132, 12, chords, melody, [0, 1.5, 2, 3], (1.0, 0.35, 0.2, 0.1), 0.12)


def moment_of_happiness():
    chords = [["F3", "A3", "C4"], ["C4", "E4", "G4"], ["D4", "F4", "A4"], ["A#3", "D4", "F4"]]
    phrase = [(0, "A4", 1.5), (1.5, "C5", 0.5), (2, "F5", 2),
              (4, "E5", 1), (5, "D5", 1), (6, "C5", 2),
              (8, "D5", 1.5), (9.5, "E5", 0.5), (10, "F5", 1), (11, "A5", 1),
              (12, "G5", 2), (14, "F5", 1), (15, "D5", 1)]
    answer = [(0, "C5", 1), (1, "F5", 1), (2, "A5", 2),
              (4, "G5", 1), (5, "E5", 1), (6, "C5", 2),
              (8, "D5", 1), (9, "F5", 1), (10, "A5", 1.5), (11.5, "G5", 0.5),
              (12, "F5", 3)]
    melody = [(b, n, l) for b, n, l in phrase] + [(b + 16, n, l) for b, n, l in answer]
    return song(96, 8, chords, melody, [0, 2, 2.5], (1.0, 0.15, 0.3), 0.16)


SOUNDS = {
    "Switch1": switch1,
    "Switch2": switch2,
    "Warning": warning,
    "Welldone": welldone,
    "Fail": fail,
    "UpbeatFeeling": upbeat_feeling,
    "MomentOfHappiness": moment_of_happiness,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "Audio")
    os.makedirs(folder, exist_ok=True)
    for name, make in SOUNDS.items():
        path = os.path.join(folder, name + ".wav")
        samples = make()
        write_wav(path, samples)
        path = os.path.normpath(path)
        print(f"{path}: {len(samples) / RATE:.2f} s, {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
