#!/usr/bin/env python3
"""MORVANTA in Ardour 7.3, headless: runs the Lua scripts in ardour7-lua and checks what came out.

Checks, against the same processor outside any host, for the LV2 or the VST3 (--format):
  sound     a new plugin (preset 0) exported for bars 1-4 at 120 BPM (export_preset0.lua) speaks
            where morvanta-render speaks for the same bars, tempo, rate and block size: every
            phrase onset within ONSET_TOLERANCE_S, and each second in which the render speaks
            within LEVEL_TOLERANCE_DB of its level;
  controls  in the same run, Ardour's controls show preset 0's value on each of the plugin's 52
            parameters (the values a new processor has, printed by morvanta_new_instance_values:
            in their own units for the LV2, normalised for the VST3, whose names must match too);
  reopen    a project survives a reopen (reopen_session.lua): one Ardour process makes a session
            with the plugin, loads preset REOPEN_PRESET through Ardour's preset API, sets
            REOPEN_SET through Ardour's control, exports and saves; a second process opens the
            saved session and exports again. The first export must sound like morvanta-render
            with that preset and setting (as in "sound": Ardour applied both), the second like
            the first: each second louder than REOPEN_COMPARED_DBFS in either within
            REOPEN_LEVEL_TOLERANCE_DB, the same onsets within REOPEN_ONSET_TOLERANCE_S. For the
            VST3 the controls must show the same values after the reopen.
With --strict-io the track is made with strict I/O, as Ardour's Add Track dialog makes it by
default (reopen always uses it). Prints the channels of the plugin's insert, the levels per
second, the onsets and the controls whichever checks are asked for.
Everything runs in a temporary folder (HOME and the XDG folders included) that is removed
afterwards; LV2_PATH names only the folder of the built LV2 bundle. For the VST3 the driver first
runs Ardour's VST3 scanner on the built bundle (Ardour loads a VST3 only from the scanner's cache
in ~/.cache/ardour7/vst, as after a rescan in its plugin manager), and VST3_PATH names only the
bundle's folder.
Exit status: 0 passed, 1 a check failed, 2 Ardour never completed a run.
"""

import argparse
import array
import glob
import math
import os
import re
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

# The reopened project against the same project before saving: both are Ardour's exports of the
# same session from position 0, so they differ only if the plugin came back in another state.
# Preset 1 is a ROBOT preset in "Takt" that speaks twice in four bars, and -6 dB on VOLYM moves
# its level by about 5 dB (its limiter takes some): a lost preset or a lost setting shows in every
# speaking second. Seconds down to -60 dBFS (the voice and its echo and reverb) are compared;
# below that only the reverb's last tail. Onsets: the same samples but for the limiter's
# lookahead, should Ardour compensate it in one run and not the other (1.5 ms); 2 ms.
REOPEN_PRESET = 1
REOPEN_SET = ("vol", -6.0)
REOPEN_COMPARED_DBFS = -60.0
REOPEN_LEVEL_TOLERANCE_DB = 0.5
REOPEN_ONSET_TOLERANCE_S = 0.002

PARAMETER_COUNT = 52
SESSION_FILE = os.path.join("session", "morvanta.ardour")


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


def read_controls(path):
    """Parses "<key>\\t<value>\\t<name>" lines up to "end" into {key: (value, name)}; None when
    the file is missing or cut short."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    if not lines or lines[-1] != "end":
        return None
    controls = {}
    for line in lines[:-1]:
        key, value, name = line.split("\t", 2)
        controls[key] = (float(value), name)
    return controls


def ardour_environment(home, lv2_path, vst3_path):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "JACK_DEFAULT_SERVER", "LV2_PATH", "VST3_PATH")
           and not k.startswith("XDG_") and not k.startswith("ARDOUR")}
    env.update(HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"),
               LV2_PATH=lv2_path)
    if vst3_path:
        env["VST3_PATH"] = vst3_path
    return env


def scan_vst3(scanner, bundle, env):
    """Runs Ardour's VST3 scanner on the bundle, as Ardour's plugin manager does on a rescan;
    returns the cache file it wrote, or None after printing why not."""
    scan_env = dict(env)
    scan_env["LD_LIBRARY_PATH"] = os.path.dirname(os.path.realpath(scanner)) + (
        ":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    result = subprocess.run([scanner, "-f", bundle], env=scan_env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, errors="replace", timeout=60)
    caches = glob.glob(os.path.join(env["XDG_CACHE_HOME"], "ardour7", "vst", "*.v3i"))
    if result.returncode != 0 or len(caches) != 1:
        print("ardour-vst3-scanner: exit %d, %d cache file(s)" % (result.returncode, len(caches)))
        for line in (result.stdout + result.stderr).splitlines()[-15:]:
            print("  | " + line)
        return None
    with open(caches[0], encoding="utf-8", errors="replace") as f:
        cache = f.read()
    info = re.search(r"<VST3Info [^>]*>", cache)
    print("ardour-vst3-scanner: %s" % (info.group(0) if info else "no VST3Info in " + caches[0]))
    return caches[0] if info else None


def run_ardour(ardour, script_args, workdir, env, wav, needs_saved_session=False):
    """One ardour7-lua run in workdir; returns (controls, wav) when it left all its files complete,
    else None."""
    log_path = os.path.join(workdir, "ardour.log")

    with open(log_path, "w") as log:
        process = subprocess.Popen([ardour] + script_args, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, cwd=workdir,
                                   env=env, start_new_session=True)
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

    controls = read_controls(os.path.join(workdir, "values.txt"))
    problem = None
    if errors:
        problem = errors[-1]
    elif controls is None:
        problem = "no complete values.txt"
    elif needs_saved_session and not ("saved" in stages
                                      and os.path.isfile(os.path.join(workdir, SESSION_FILE))):
        problem = "the session was not saved"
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
        if line.startswith("io ") or line.startswith("preset ") or line.startswith("set "):
            print("  " + (line[3:] if line.startswith("io ") else line))
    if problem is None:
        if status != 0:
            print("  (its files were complete before it ended; Ardour 7.3 ends so without any plugin too)")
        return controls, wav
    for line in log_lines[-15:]:
        print("  | " + line)
    return None


def with_retries(label, scratch, run):
    """Calls run(workdir) in a new workdir until it returns a result, at most ATTEMPTS times."""
    for attempt in range(1, ATTEMPTS + 1):
        print("Ardour %s, run %d of %d" % (label, attempt, ATTEMPTS))
        workdir = os.path.join(scratch, "%s%d" % (label.replace(" ", "-"), attempt))
        os.makedirs(workdir)
        result = run(workdir)
        if result is not None:
            return result
    print("FAIL: Ardour completed none of %d runs (%s)" % (ATTEMPTS, label))
    return None


def render(args, path, preset=0, settings=()):
    command = [args.render, "--preset", str(preset), "--bars", str(BARS), "--bpm", str(BPM),
               "--rate", str(RATE), "--block", str(BLOCK), "-o", path]
    for key, value in settings:
        command += ["--set", "%s=%g" % (key, value)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def preset_name(args, index):
    """The factory preset's name as morvanta-render --help lists it ("GROUP - Name")."""
    listing = subprocess.run([args.render, "--help"], capture_output=True, text=True).stdout
    for line in listing.split("Presets:", 1)[-1].splitlines():
        match = re.match(r"^\s*(\d+)\s+(.+?)\s*$", line)
        if match and int(match.group(1)) == index:
            return match.group(2)
    raise RuntimeError("morvanta-render lists no preset %d" % index)


def processor_parameters(args):
    """[(id, value, normalised, name)] of a new processor, in the processor's order."""
    output = subprocess.run([args.values], check=True, capture_output=True).stdout.decode("utf-8")
    table = []
    for line in output.splitlines():
        key, value, normalised, name = line.split("\t", 3)
        table.append((key, float(value), float(normalised), name))
    return table


def normalised(args, key, value):
    output = subprocess.run([args.values, "%s=%g" % (key, value)], check=True,
                            capture_output=True, text=True).stdout
    return float(output.split("\t")[1])


def compare_sound(label, ardour_wav, reference_wav, failures):
    """The "sound" comparison of an Ardour export with a render; appends failures."""
    _, _, ardour_samples = read_wav(ardour_wav)
    _, ref_channels, ref_samples = read_wav(reference_wav)
    ardour_levels = levels_per_second(2, ardour_samples)
    ref_levels = levels_per_second(ref_channels, ref_samples)
    print("\nLevel per second, dBFS RMS (s: %s / morvanta-render):" % label)
    print("  " + "  ".join("%d: %s / %s" % (s, format_db(a).strip(), format_db(r).strip())
                           for s, (a, r) in enumerate(zip(ardour_levels, ref_levels))))
    for second, (a, r) in enumerate(zip(ardour_levels, ref_levels)):
        if r > SPEAKING_DBFS and not abs(a - r) <= LEVEL_TOLERANCE_DB:
            failures.append("second %d: %s %s dBFS, the render %s dBFS" % (
                second, label, format_db(a).strip(), format_db(r).strip()))

    ardour_onsets = onsets(2, ardour_samples)
    ref_onsets = onsets(ref_channels, ref_samples)
    print("Phrase onsets, s: %s %s; morvanta-render %s" % (
        label, ", ".join("%.4f" % t for t in ardour_onsets) or "none",
        ", ".join("%.4f" % t for t in ref_onsets) or "none"))
    if len(ref_onsets) < 2:
        failures.append("the render speaks %d time(s) in %d bars: no repeat to compare" % (
            len(ref_onsets), BARS))
    for t in ref_onsets:
        if not any(abs(a - t) <= ONSET_TOLERANCE_S for a in ardour_onsets):
            failures.append("the render's phrase at %.3f s is missing in %s" % (t, label))
    for a in ardour_onsets:
        if not any(abs(a - t) <= ONSET_TOLERANCE_S for t in ref_onsets):
            failures.append("%s starts a phrase at %.3f s, the render does not" % (label, a))


def compare_reopened(before_wav, after_wav, failures):
    """The reopened project's export against the export before saving; appends failures."""
    _, _, before = read_wav(before_wav)
    _, _, after = read_wav(after_wav)
    before_levels = levels_per_second(2, before)
    after_levels = levels_per_second(2, after)
    print("\nLevel per second, dBFS RMS (s: before saving / reopened):")
    print("  " + "  ".join("%d: %s / %s" % (s, format_db(b).strip(), format_db(a).strip())
                           for s, (b, a) in enumerate(zip(before_levels, after_levels))))
    for second, (b, a) in enumerate(zip(before_levels, after_levels)):
        if max(b, a) > REOPEN_COMPARED_DBFS and not abs(a - b) <= REOPEN_LEVEL_TOLERANCE_DB:
            failures.append("second %d: %s dBFS before saving, %s dBFS reopened" % (
                second, format_db(b).strip(), format_db(a).strip()))

    before_onsets = onsets(2, before)
    after_onsets = onsets(2, after)
    print("Phrase onsets, s: before saving %s; reopened %s" % (
        ", ".join("%.4f" % t for t in before_onsets) or "none",
        ", ".join("%.4f" % t for t in after_onsets) or "none"))
    if len(before_onsets) != len(after_onsets) or any(
            abs(a - b) > REOPEN_ONSET_TOLERANCE_S for a, b in zip(before_onsets, after_onsets)):
        failures.append("the phrases start at other times after reopening")


def check_controls(fmt, shown, table, failures):
    """Ardour's controls on a new plugin against preset 0's values; appends failures."""
    if len(table) != PARAMETER_COUNT:
        failures.append("the processor has %d parameters, not %d" % (len(table), PARAMETER_COUNT))
    wrong = []
    known = set()
    row = []
    for index, (key, value, norm, name) in enumerate(table):
        # The LV2's controls are its properties, named by identifier, in the parameter's units;
        # the VST3's are its parameters by index, normalised, under the parameter's name.
        ardour_key, want = (key, value) if fmt == "lv2" else (str(index), norm)
        known.add(ardour_key)
        got, got_name = shown.get(ardour_key, (None, None))
        ok = got is not None and abs(got - want) <= 1e-5 * max(1.0, abs(want))
        if fmt == "vst3" and got_name is not None and got_name != name:
            ok = False
        if not ok:
            wrong.append(key)
        row.append("%-9s %s%s" % (key, "missing" if got is None else "%.6g" % got,
                                  "" if ok else " (%.6g%s)" % (want, "" if fmt == "lv2" or got_name == name
                                                                  else ", " + name)))
    print("\nControls in Ardour (shown / preset 0%s):" % (", normalised" if fmt == "vst3" else ""))
    for i in range(0, len(row), 4):
        print("  " + " | ".join("%-26s" % cell for cell in row[i:i + 4]))
    # The framework adds a bypass parameter to the VST3's own.
    unknown = sorted(k for k in set(shown) - known
                     if not (fmt == "vst3" and shown[k][1] == "Bypass"))
    if unknown:
        failures.append("Ardour shows controls the processor does not have: %s" % ", ".join(unknown))
    if wrong:
        failures.append("%d of %d controls do not show preset 0's value: %s" % (
            len(wrong), len(table), ", ".join(wrong)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ardour", required=True, help="ardour7-lua")
    parser.add_argument("--script", required=True, help="export_preset0.lua")
    parser.add_argument("--reopen-script", help="reopen_session.lua (for --check reopen)")
    parser.add_argument("--format", choices=("lv2", "vst3"), default="lv2")
    parser.add_argument("--bundle", required=True, help="the built MORVANTA.lv2 folder")
    parser.add_argument("--vst3", help="the built MORVANTA.vst3 bundle (for --format vst3)")
    parser.add_argument("--vst3-scanner", help="Ardour's ardour-vst3-scanner (for --format vst3)")
    parser.add_argument("--render", required=True, help="morvanta-render")
    parser.add_argument("--values", required=True, help="morvanta_new_instance_values")
    parser.add_argument("--check", choices=("sound", "controls", "reopen"), action="append",
                        help="what decides the exit status (repeatable; default sound and controls)")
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
    vst3 = None
    if args.format == "vst3":
        vst3 = os.path.realpath(args.vst3 or "")
        if not glob.glob(os.path.join(vst3, "Contents", "*", "*.so")):
            print("no VST3 bundle at %s" % vst3)
            return 2
        if not (args.vst3_scanner and os.access(args.vst3_scanner, os.X_OK)):
            print("ardour-vst3-scanner not found (Debian's ardour package has it in /usr/lib/ardour7)")
            return 2
    checks = args.check or ["sound", "controls"]
    if "reopen" in checks and not args.reopen_script:
        print("--check reopen needs --reopen-script")
        return 2

    scratch = tempfile.mkdtemp(prefix="morvanta-ardour-")
    try:
        home = os.path.join(scratch, "home")
        os.makedirs(os.path.join(home, "run"), mode=0o700)
        # Only the fresh bundles' folders: a copy in ~/.lv2, /usr/lib/lv2 or /usr/lib/vst3 must not
        # be what Ardour loads (a VST3 elsewhere has no cache entry in this HOME, so Ardour skips it).
        env = ardour_environment(home, os.path.dirname(bundle), vst3 and os.path.dirname(vst3))
        if vst3 and scan_vst3(args.vst3_scanner, vst3, env) is None:
            print("FAIL: Ardour's VST3 scanner did not take the bundle")
            return 2

        table = processor_parameters(args)
        failures = {"sound": [], "controls": [], "reopen": []}

        if "sound" in checks or "controls" in checks:
            script = os.path.realpath(args.script)

            def preset0_run(workdir):
                wav = os.path.join(workdir, "export", "morvanta-ardour.wav")
                return run_ardour(args.ardour, [script, workdir, wav, args.format]
                                  + (["strict-io"] if args.strict_io else []), workdir, env, wav)

            result = with_retries("preset 0", scratch, preset0_run)
            if result is None:
                return 2
            shown, ardour_wav = result
            check_controls(args.format, shown, table, failures["controls"])
            reference_wav = os.path.join(scratch, "render-preset0.wav")
            render(args, reference_wav)
            compare_sound("Ardour", ardour_wav, reference_wav, failures["sound"])

        if "reopen" in checks:
            script = os.path.realpath(args.reopen_script)
            label = preset_name(args, REOPEN_PRESET)
            key, value = REOPEN_SET
            # The LV2's property takes the value in its units; the VST3's control is normalised.
            if args.format == "lv2":
                control = "%s=%g" % (key, value)
            else:
                control = "%d=%.9g" % ([row[0] for row in table].index(key),
                                       normalised(args, key, value))

            def save_run(workdir):
                wav = os.path.join(workdir, "export", "before.wav")
                return run_ardour(args.ardour, [script, "save", workdir, wav, args.format, label, control],
                                  workdir, env, wav, needs_saved_session=True)

            saved = with_retries("save", scratch, save_run)
            if saved is None:
                return 2
            before_controls, before_wav = saved
            saved_session = os.path.join(os.path.dirname(os.path.dirname(before_wav)), "session")

            def reopen_run(workdir):
                # A copy for every attempt: a run that died may have left the session half-loaded.
                session = os.path.join(workdir, "session")
                shutil.copytree(saved_session, session)
                wav = os.path.join(workdir, "export", "after.wav")
                return run_ardour(args.ardour, [script, "reopen", session, workdir, wav, args.format],
                                  workdir, env, wav)

            reopened = with_retries("reopen", scratch, reopen_run)
            if reopened is None:
                return 2
            after_controls, after_wav = reopened

            print("\nPreset %d '%s' with %s=%g, loaded and set through Ardour" % (
                REOPEN_PRESET, label, key, value))
            reference_wav = os.path.join(scratch, "render-reopen.wav")
            render(args, reference_wav, REOPEN_PRESET, [REOPEN_SET])
            compare_sound("Ardour before saving", before_wav, reference_wav, failures["reopen"])
            compare_reopened(before_wav, after_wav, failures["reopen"])

            # Within a float step or two: a skewed range's value may settle by one rounding when
            # the host sends it back (what the plugin holds is what the reopened control shows).
            def moved(k):
                want, got = before_controls[k][0], after_controls[k][0]
                return abs(got - want) > 1e-5 * max(1.0, abs(want))

            changed = sorted((k for k in before_controls if k in after_controls and moved(k)),
                             key=lambda k: (len(k), k))
            print("Controls that changed over the reopen: %s" % (", ".join(
                "%s %.6g -> %.6g" % (before_controls[k][1], before_controls[k][0], after_controls[k][0])
                for k in changed) or "none"))
            # Ardour keeps no value for the LV2's property controls across a reopen (it shows 0);
            # the VST3's follow the plugin.
            if args.format == "vst3" and changed:
                failures["reopen"].append("%d control(s) show other values after reopening" % len(changed))

        print()
        passed = {"sound": "preset 0 speaks in Ardour's export where and as loud as in the render",
                  "controls": "Ardour's controls show preset 0's values",
                  "reopen": "the project sounds after reopening as it did before saving"}
        for check in ("sound", "controls", "reopen"):
            if check == "reopen" and "reopen" not in checks:
                continue
            if check != "reopen" and not ("sound" in checks or "controls" in checks):
                continue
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
