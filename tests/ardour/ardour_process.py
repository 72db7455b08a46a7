"""Ardour's side of a run: the environment it runs in, its VST3 scanner, one ardour7-lua process
and the retries around it."""

import glob
import os
import re
import signal
import subprocess

from ardour_audio import FRAMES, read_wav

ATTEMPTS = 3
ATTEMPT_TIMEOUT_S = 60
SESSION_FILE = os.path.join("session", "morvanta.ardour")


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

