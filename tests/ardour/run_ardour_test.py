#!/usr/bin/env python3
"""MORVANTA in Ardour 7.3, headless: runs the Lua scripts in ardour7-lua and checks what came out.

Checks, against the same processor outside any host, for the LV2 or the VST3 (--format):
  sound     a new plugin (preset 0) exported for bars 1-4 at 120 BPM (export_preset0.lua) speaks
            where morvanta-render speaks for the same bars, tempo, rate and block size: every
            phrase onset within ONSET_TOLERANCE_S, and each second in which the render speaks
            within LEVEL_TOLERANCE_DB of its level;
  controls  in the same run, Ardour's controls show preset 0's value on each of the plugin's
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
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True      # nothing of the run in the source tree

from ardour_audio import (BARS, BLOCK, BPM, RATE, REOPEN_PRESET, REOPEN_SET,  # noqa: E402
                          compare_reopened, compare_sound)
from ardour_process import ardour_environment, run_ardour, scan_vst3, with_retries  # noqa: E402

PARAMETER_COUNT = 56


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
