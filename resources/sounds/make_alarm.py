#!/usr/bin/python3
"""Writes the console's default alarm sound: a two-tone electronic alarm.

Run by hand after changing the sound, never by the build:
    /usr/bin/python3 resources/sounds/make_alarm.py resources/sounds/alarm.wav
The output is the same byte for byte on every run.
"""

import math
import struct
import sys
import wave

kRate = 22050
kHighHz = 960.0
kLowHz = 720.0
kToneSeconds = 0.15  # one half of a hi-lo pair
kPairs = 4
kSilenceSeconds = 0.1  # a breath before the alarm loop starts the next sound
kPeak = 0.45  # of full scale: clearly audible, far from clipping
kEdgeSeconds = 0.006  # raised-cosine edges keep the tone changes free of clicks


def tone(freq, seconds):
    """One tone with odd harmonics (a softened square wave), edges faded."""
    count = int(round(seconds * kRate))
    edge = int(round(kEdgeSeconds * kRate))
    # Harmonic weights sum to 1, so the peak never exceeds kPeak.
    harmonics = ((1, 0.70), (3, 0.20), (5, 0.10))
    samples = []
    for i in range(count):
        t = i / kRate
        value = sum(w * math.sin(2.0 * math.pi * freq * k * t) for k, w in harmonics)
        gain = 1.0
        if i < edge:
            gain = 0.5 - 0.5 * math.cos(math.pi * i / edge)
        elif i >= count - edge:
            gain = 0.5 - 0.5 * math.cos(math.pi * (count - 1 - i) / edge)
        samples.append(kPeak * gain * value)
    return samples


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_alarm.py OUTPUT.wav\n")
        return 2
    samples = []
    for _ in range(kPairs):
        samples += tone(kHighHz, kToneSeconds)
        samples += tone(kLowHz, kToneSeconds)
    samples += [0.0] * int(round(kSilenceSeconds * kRate))
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(kRate)
        out.writeframes(frames)
    return 0


if __name__ == "__main__":
    sys.exit(main())
