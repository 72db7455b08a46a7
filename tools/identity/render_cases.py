#!/usr/bin/env python3
"""Renders a fixed set of cases with morvanta-render and records a SHA-256 of each output, so two
builds can be proven to make the same samples (a restructuring must not change one bit).

  render_cases.py MORVANTA_RENDER OUT_DIR          renders, writes OUT_DIR/hashes.txt
  render_cases.py --keep MORVANTA_RENDER OUT_DIR   the same, and keeps the WAV files
  render_cases.py --compare A/hashes.txt B/hashes.txt

Options before MORVANTA_RENDER, to prove that a newer build still makes an older build's sound
for the settings the older one knew:
  --params N        the sweep draws only from the first N parameters (the older build's count)
  --pin ID=VALUE    appended to every case as --set ID=VALUE (repeatable) but left out of the
                    recorded arguments: a new parameter held where it gives the old behaviour

Kept renders of two builds compare sample by sample with morvanta-wavdiff (peak difference in
dBFS), for changes that may round differently but must not be heard.

Cases: every factory preset, four bars at 120 BPM with a note held; the vocoder on a synthesised
voice-like input at three rates; seeded random settings of the effect chain (and the rest of the
parameters) with notes. Standard library only.
"""

import hashlib
import math
import os
import random
import struct
import subprocess
import sys


def write_input(path, rate, seconds=4.0):
    """A vowel-like buzz with vibrato and pauses: the vocoder's modulator and pitch source."""
    n = int(rate * seconds)
    data = bytearray()
    phase = 0.0
    for i in range(n):
        t = i / rate
        f = 140.0 * (1.0 + 0.03 * math.sin(2 * math.pi * 5.0 * t)) * (1.25 if int(t * 2) % 2 else 1.0)
        phase = (phase + f / rate) % 1.0
        gate = 1.0 if (t % 1.0) < 0.7 else 0.0
        v = gate * 0.3 * ((2.0 * phase - 1.0) * 0.6 + 0.4 * math.sin(2 * math.pi * 3 * phase))
        data += struct.pack("<ff", v, v)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 2, int(rate), int(rate) * 8, 8, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def parameters(render):
    """(id, values) for each parameter from the tool's --help: values is (minimum, maximum, is
    whole) for a range, or the list of a choice's texts."""
    text = subprocess.run([render, "--help"], capture_output=True, text=True).stdout
    params = []
    section = False
    for line in text.splitlines():
        if line.startswith("Parameters"):
            section = True
            continue
        if not section or not line.startswith("  "):
            continue
        pid, rest = line.split(None, 1)
        shown = rest.split("  [")[0].strip()
        if " to " in shown:
            lo, hi = shown.split(" to ")
            hi = hi.split()[0]
            # Whole-number parameters are not marked: any range with whole ends at least two apart
            # gets whole values, which suit a float parameter as well.
            whole = "." not in lo + hi and float(hi) - float(lo) >= 2
            params.append((pid, (float(lo), float(hi), whole)))
        else:
            params.append((pid, [c.strip() for c in shown.split(" | ")]))
    return params


def value_for(rng, values):
    if isinstance(values, list):
        return rng.choice(values)
    lo, hi, whole = values
    return str(rng.randint(int(lo), int(hi))) if whole else "%.4f" % rng.uniform(lo, hi)


def cases(render, workdir, param_count=None):
    for preset in range(205):
        yield "preset-%03d" % preset, ["--preset", str(preset), "--bpm", "120", "--bars", "4",
                                      "--note", "57:0:7.5"]
    for rate in (44100, 48000, 96000):
        wav = os.path.join(workdir, "input-%d.wav" % rate)
        write_input(wav, rate)
        yield "vocoder-%d" % rate, ["--preset", "0", "--set", "input=Mik / spår", "--set", "route=Vocoder",
                                    "--input", wav, "--rate", str(rate), "--seconds", "4",
                                    "--note", "50:1:2"]
    rng = random.Random(20261213)
    params = parameters(render)[:param_count]
    for k in range(40):
        args = ["--preset", str(rng.randrange(205)), "--bpm", str(rng.choice([90, 120, 151])),
                "--seconds", "3", "--note", "%d:0:2.5" % rng.randrange(40, 70),
                "--block", str(rng.choice([64, 256, 999]))]
        for pid, values in rng.sample(params, min(12, len(params))):
            args += ["--set", "%s=%s" % (pid, value_for(rng, values))]
        yield "sweep-%02d" % k, args


def render_all(render, outdir, keep=False, param_count=None, pins=()):
    os.makedirs(outdir, exist_ok=True)
    lines = []
    pinned = [a for pin in pins for a in ("--set", pin)]
    for name, args in cases(render, outdir, param_count):
        out = os.path.join(outdir, name + ".wav")
        subprocess.run([render] + args + pinned + ["-o", out], check=True, capture_output=True)
        with open(out, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if not keep:
            os.remove(out)
        lines.append("%s %s %s" % (name, digest, " ".join(args).replace(outdir, "<dir>")))
    with open(os.path.join(outdir, "hashes.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d cases rendered into %s/hashes.txt" % (len(lines), outdir))


def compare(a, b):
    def load(path):
        with open(path) as f:
            return {l.split()[0]: l.split(None, 2) for l in f if l.strip()}
    left, right = load(a), load(b)
    differing = [n for n in left if n not in right or left[n][1] != right[n][1] or left[n][2:] != right[n][2:]]
    for n in differing:
        print("differs:", n)
    print("%d of %d cases identical" % (len(left) - len(differing), len(left)))
    return 0 if not differing and len(left) == len(right) else 1


if __name__ == "__main__":
    argv = sys.argv[1:]
    if len(argv) == 3 and argv[0] == "--compare":
        sys.exit(compare(argv[1], argv[2]))
    keep, param_count, pins = False, None, []
    while argv and argv[0] in ("--keep", "--params", "--pin"):
        if argv[0] == "--keep":
            keep, argv = True, argv[1:]
        elif len(argv) > 1 and argv[0] == "--params":
            param_count, argv = int(argv[1]), argv[2:]
        elif len(argv) > 1:
            pins, argv = pins + [argv[1]], argv[2:]
        else:
            sys.exit(__doc__)
    if len(argv) != 2:
        sys.exit(__doc__)
    render_all(argv[0], argv[1], keep, param_count, pins)
