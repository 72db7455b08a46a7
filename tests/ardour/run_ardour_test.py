#!/usr/bin/env python3
"""MORVANTA in Ardour 7.3, headless: runs export_preset0.lua in ardour7-lua and checks what came out.

Checks, against the same processor outside any host:
  sound     the export of bars 1-4 at 120 BPM speaks where morvanta-render speaks for the same
            bars, tempo, rate and block size: every phrase onset within ONSET_TOLERANCE_S, and
            each second in which the render speaks within LEVEL_TOLERANCE_DB of its level;
  controls  Ardour's controls show preset 0's value on each of the plugin's 52 parameters (the
            values a new processor has, printed by morvanta_new_instance_values).
With --strict-io the track is made with strict I/O, as Ardour's Add Track dialog makes it by
default. Prints the channels of the plugin's insert, the levels per second, the onsets and the
controls whichever checks are asked for.
Everything runs in a temporary folder (HOME and the XDG folders included) that is removed
afterwards; LV2_PATH names only the folder of the built bundle.
Exit status: 0 passed, 1 a check failed, 2 Ardour never completed a run.
"""

import argparse
import array
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

RATE = 48000
BLOCK = 256
BPM = 120
BARS = 4
FRAMES = BARS * 4 * 60 * RATE // BPM

ATTEMPTS = 3
ATTEMPT_TIMEOUT_S = 60

# A phrase onset: the first sample above -20 dBFS after a whole second below it. The phrase peaks
# near -3 dBFS; its reverb tail stays below -25 dBFS.
ONSET_THRESHOLD = 0.1
ONSET_QUIET_S = 1.0
# Both run the processor in 256-sample blocks from beat 0, so a step falls on the same sample in
# both. What may differ: the block in which the host's position first reaches the plugin (one
# block, 5.3 ms), Ardour's rounding of that position to 1/1920 beat (0.26 ms at 120 BPM), and the
# limiter's lookahead the plugin reports (1.5 ms at 48 kHz), which the render takes out and
# Ardour's export of an instrument track leaves in (Ardour's onsets come 1.3 ms later). Together
# 7.1 ms; 8 ms.
ONSET_TOLERANCE_S = 0.008
# Seconds in which the render is louder than this are compared; the tails (-45 dBFS and below)
# hold mostly reverb that started from another state.
SPEAKING_DBFS = -30.0
LEVEL_TOLERANCE_DB = 2.0

PARAMETER_COUNT = 52


def read_wav(path):
    """Returns (rate, channels, interleaved float samples) of a 32-bit float WAV, or raises."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if len(body) < size:
            raise ValueError("chunk '%s' cut short" % chunk.decode("latin-1"))
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:   # extensible: the sub-format's tag
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag != 3 or bits != 32:
        raise ValueError("not 32-bit float (format %d, %d bits)" % (tag, bits))
    values = array.array("f")
    values.frombytes(samples[:len(samples) - len(samples) % 4])
    if sys.byteorder != "little":
        values.byteswap()
    return rate, channels, values


def levels_per_second(channels, samples):
    frames = len(samples) // channels
    levels = []
    for start in range(0, frames, RATE):
        end = min(frames, start + RATE)
        chunk = samples[start * channels:end * channels]
        mean_square = sum(x * x for x in chunk) / max(1, len(chunk))
        levels.append(10.0 * math.log10(mean_square) if mean_square > 0 else -math.inf)
    return levels


def onsets(channels, samples):
    quiet = int(ONSET_QUIET_S * RATE)
    last_loud = -quiet - 1
    found = []
    for frame in range(len(samples) // channels):
        base = frame * channels
        if max(abs(samples[base + c]) for c in range(channels)) > ONSET_THRESHOLD:
            if frame - last_loud > quiet:
                found.append(frame / RATE)
            last_loud = frame
    return found


def format_db(value):
    return "  -inf" if value == -math.inf else "%6.1f" % value


def read_values(path):
    """Parses "<id> <value>" lines up to "end"; None when the file is missing or cut short."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    if not lines or lines[-1] != "end":
        return None
    values = {}
    for line in lines[:-1]:
        key, value = line.split()
        values[key] = float(value)
    return values


def ardour_environment(home, lv2_path):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "JACK_DEFAULT_SERVER", "LV2_PATH")
           and not k.startswith("XDG_") and not k.startswith("ARDOUR")}
    env.update(HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"),
               LV2_PATH=lv2_path)
    return env


def run_ardour(ardour, script, workdir, lv2_path, strict_io):
    """One ardour7-lua run; returns (values, wav) when it left both complete, else None."""
    home = os.path.join(workdir, "home")
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    wav = os.path.join(workdir, "export", "morvanta-ardour.wav")
    log_path = os.path.join(workdir, "ardour.log")

    with open(log_path, "w") as log:
        command = [ardour, script, workdir, wav] + (["strict-io"] if strict_io else [])
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, cwd=workdir,
                                   env=ardour_environment(home, lv2_path), start_new_session=True)
        try:
            status = process.wait(timeout=ATTEMPT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            status = "timed out after %d s" % ATTEMPT_TIMEOUT_S

    with open(log_path, errors="replace") as f:
        log_lines = f.read().splitlines()
    stages = [line[6:] for line in log_lines if line.startswith("stage ")]
    errors = [line for line in log_lines if line.startswith("error: ")]
    if isinstance(status, int) and status < 0:
        status = "killed by %s" % signal.Signals(-status).name

    values = read_values(os.path.join(workdir, "values.txt"))
    problem = None
    if errors:
        problem = errors[-1]
    elif values is None:
        problem = "no complete values.txt"
    else:
        try:
            _, channels, samples = read_wav(wav)
            if channels != 2 or len(samples) != 2 * FRAMES:
                problem = "export has %d channels, %d frames; expected 2, %d" % (
                    channels, len(samples) // max(1, channels), FRAMES)
        except (OSError, ValueError) as e:
            problem = "export unreadable: %s" % e

    print("ardour7-lua: exit %s, last stage '%s'%s" % (
        status, stages[-1] if stages else "none", "" if problem is None else ": " + problem))
    for line in log_lines:
        if line.startswith("io "):
            print("  " + line[3:])
    if problem is None:
        if status != 0:
            print("  (both files were complete before it ended; Ardour 7.3 ends so without any plugin too)")
        return values, wav
    for line in log_lines[-15:]:
        print("  | " + line)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ardour", required=True, help="ardour7-lua")
    parser.add_argument("--script", required=True, help="export_preset0.lua")
    parser.add_argument("--bundle", required=True, help="the built MORVANTA.lv2 folder")
    parser.add_argument("--render", required=True, help="morvanta-render")
    parser.add_argument("--values", required=True, help="morvanta_new_instance_values")
    parser.add_argument("--check", choices=("sound", "controls"), action="append",
                        help="what decides the exit status (repeatable; default both)")
    parser.add_argument("--strict-io", action="store_true", help="make the track with strict I/O")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()

    if not (args.ardour and shutil.which(args.ardour)):
        print("ardour7-lua not found: install Debian's ardour package (scripts/install-deps.sh)")
        return 2
    bundle = os.path.realpath(args.bundle)
    if not os.path.isfile(os.path.join(bundle, "manifest.ttl")):
        print("no LV2 bundle at %s" % bundle)
        return 2

    scratch = tempfile.mkdtemp(prefix="morvanta-ardour-")
    try:
        # Only the fresh bundle's folder: a copy in ~/.lv2 or /usr/lib/lv2 must not be what
        # Ardour loads.
        lv2_path = os.path.dirname(bundle)

        result = None
        for attempt in range(1, ATTEMPTS + 1):
            print("Ardour run %d of %d" % (attempt, ATTEMPTS))
            workdir = os.path.join(scratch, "run%d" % attempt)
            os.makedirs(workdir)
            result = run_ardour(args.ardour, os.path.realpath(args.script), workdir, lv2_path,
                                args.strict_io)
            if result is not None:
                break
        if result is None:
            print("FAIL: Ardour completed none of %d runs" % ATTEMPTS)
            return 2
        shown, ardour_wav = result

        reference_wav = os.path.join(scratch, "render.wav")
        subprocess.run([args.render, "--preset", "0", "--bars", str(BARS), "--bpm", str(BPM),
                        "--rate", str(RATE), "--block", str(BLOCK), "-o", reference_wav],
                       check=True, stdout=subprocess.DEVNULL)
        expected = {}
        for line in subprocess.run([args.values], check=True, capture_output=True,
                                   text=True).stdout.splitlines():
            key, value = line.split()
            expected[key] = float(value)

        checks = args.check or ["sound", "controls"]
        failures = {"sound": [], "controls": []}

        # What Ardour shows on the plugin's controls.
        if len(expected) != PARAMETER_COUNT:
            failures["controls"].append("the processor has %d parameters, not %d" % (len(expected), PARAMETER_COUNT))
        wrong = []
        print("\nControls in Ardour (shown / preset 0):")
        row = []
        for key, want in expected.items():
            got = shown.get(key)
            ok = got is not None and abs(got - want) <= 1e-5 * max(1.0, abs(want))
            if not ok:
                wrong.append(key)
            row.append("%-9s %s%s" % (key, "missing" if got is None else "%.6g" % got,
                                      "" if ok else " (%.6g)" % want))
        for i in range(0, len(row), 4):
            print("  " + " | ".join("%-26s" % cell for cell in row[i:i + 4]))
        unknown = sorted(set(shown) - set(expected))
        if unknown:
            failures["controls"].append("Ardour shows controls the processor does not have: %s" % ", ".join(unknown))
        if wrong:
            failures["controls"].append("%d of %d controls do not show preset 0's value: %s" % (
                len(wrong), len(expected), ", ".join(wrong)))

        # The sound.
        _, _, ardour_samples = read_wav(ardour_wav)
        _, ref_channels, ref_samples = read_wav(reference_wav)
        ardour_levels = levels_per_second(2, ardour_samples)
        ref_levels = levels_per_second(ref_channels, ref_samples)
        print("\nLevel per second, dBFS RMS (s: Ardour / morvanta-render):")
        print("  " + "  ".join("%d: %s / %s" % (s, format_db(a).strip(), format_db(r).strip())
                               for s, (a, r) in enumerate(zip(ardour_levels, ref_levels))))
        for second, (a, r) in enumerate(zip(ardour_levels, ref_levels)):
            if r > SPEAKING_DBFS and not abs(a - r) <= LEVEL_TOLERANCE_DB:
                failures["sound"].append("second %d: Ardour %s dBFS, the render %s dBFS" % (
                    second, format_db(a).strip(), format_db(r).strip()))

        ardour_onsets = onsets(2, ardour_samples)
        ref_onsets = onsets(ref_channels, ref_samples)
        print("\nPhrase onsets, s: Ardour %s; morvanta-render %s" % (
            ", ".join("%.4f" % t for t in ardour_onsets) or "none",
            ", ".join("%.4f" % t for t in ref_onsets) or "none"))
        if len(ref_onsets) < 2:
            failures["sound"].append("the render speaks %d time(s) in %d bars: no repeat to compare" % (
                len(ref_onsets), BARS))
        for t in ref_onsets:
            if not any(abs(a - t) <= ONSET_TOLERANCE_S for a in ardour_onsets):
                failures["sound"].append("the render's phrase at %.3f s is missing in Ardour's export" % t)
        for a in ardour_onsets:
            if not any(abs(a - t) <= ONSET_TOLERANCE_S for t in ref_onsets):
                failures["sound"].append("Ardour's export starts a phrase at %.3f s, the render does not" % a)

        print()
        passed = {"sound": "preset 0 speaks in Ardour's export where and as loud as in the render",
                  "controls": "Ardour's controls show preset 0's values"}
        for check in ("sound", "controls"):
            for failure in failures[check]:
                print("FAIL (%s): %s" % (check, failure))
            if not failures[check]:
                print("PASS (%s): %s" % (check, passed[check]))
            if check not in checks:
                print("  (%s does not decide this run's result)" % check)
        return 1 if any(failures[check] for check in checks) else 0
    finally:
        if args.keep:
            print("kept %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
