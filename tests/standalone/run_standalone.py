#!/usr/bin/env python3
"""The standalone MORVANTA application under Xvfb, playing through a JACK dummy server.

Starts what it needs and stops it again (the X server, the JACK server and the session's
processes come from tests/e2e/run_e2e.py): an Xvfb on a display from 100 up, a JACK dummy server
of its own name, and the application with HOME in a fresh folder of the build tree, so it starts
with no settings file.

First run: the application opens on JACK by itself (the server runs and nothing was chosen yet),
shows its window (screenshot: standalone.png in --out), stays silent with no key held, and plays
when a note from a JACK MIDI client (jack_midiseq) reaches its MIDI input, and while a key of the
on-screen keyboard is held. A tempo typed and
stepped to 150 BPM and START make "Takt" speak by itself, repeating in bars of that tempo (at the
default 120 the loudness would repeat at other lags). The window's close button ends it with exit
status 0; the settings file then holds the JACK setup, the running transport and its tempo.
Second run, on that file: it opens on JACK again with the transport running; a
VOCODER preset with its input switched to "Mik / spår" stays quiet on the dummy server's silent
capture ports and plays once jack_metro's tone reaches the audio input (so the input is neither
off nor muted); SIGTERM ends it with exit status 0, having written back the tempo it read and the
setup it restored.
Exit status: 0 passed, 1 a check failed, 2 the setup failed.
"""

import argparse
import array
import os
import re
import signal
import subprocess
import sys
import time
import wave
import xml.etree.ElementTree as ET

# Nothing of the import is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_e2e import CheckFailed, X, check, colours, run_host_test, write_png  # noqa: E402

EDITOR_SIZE = (1200, 780)
BAR_HEIGHT = 36
# The bar above the editor, in content pixels: the tempo's text box, its "+", START/STOP.
TEMPO_BOX = (120, 18)
TEMPO_UP = (211, 18)
RUN_BUTTON = (276, 18)
# Editor pixels: the VOCODER group's button, its first preset's row, the voice's INPUT choice.
VOCODER_GROUP = (140, 120)
FIRST_ROW = (84, 258)
INPUT_CHOICE = (339, 343)
# A white key of the on-screen keyboard, low on the key where no black key covers it.
WHITE_KEY = (540, 755)
OUT_PORTS = ("MORVANTA:out_1", "MORVANTA:out_2")
IN_PORTS = ("MORVANTA:in_1", "MORVANTA:in_2")
MIDI_PORT = "MORVANTA MIDI:midi_in"
SETTINGS = os.path.join(".config", "Trundelvik", "MORVANTA.settings")

# 16-bit full scale: silence is below -80 dBFS, a voice well above -30 dBFS; a room's tail below
# -60 dBFS is too quiet to pass for the voice.
SILENT_PEAK = 3
TAIL_PEAK = 33
AUDIBLE_PEAK = 1000


def jack(env, *argv, check_rc=True):
    result = subprocess.run(list(argv), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if check_rc and result.returncode != 0:
        raise CheckFailed("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8", "replace")


def connections(env):
    """{port: [connected ports]} as jack_lsp -c lists them."""
    ports, current = {}, None
    for line in jack(env, "jack_lsp", "-c").splitlines():
        if line.startswith(" "):
            ports[current].append(line.strip())
        elif line:
            current = line
            ports[current] = []
    return ports


def wait_for_ports(env, names, session, timeout=20):
    end = time.monotonic() + timeout
    while True:
        found = connections(env)
        if all(n in found for n in names):
            return found
        if time.monotonic() > end:
            raise CheckFailed("JACK has no %s; its ports: %s" % (", ".join(n for n in names if n not in found),
                                                                 ", ".join(found)))
        session.remaining()
        time.sleep(0.2)


def record(env, path, seconds):
    """seconds of the application's stereo output through jack_rec; the 16-bit samples."""
    jack(env, "jack_rec", "-f", path, "-d", str(seconds), "-b", "16", *OUT_PORTS)
    with wave.open(path) as w:
        frames = array.array("h", w.readframes(w.getnframes()))
        return frames, w.getframerate() * w.getnchannels()


def peak(samples):
    return max((abs(s) for s in samples), default=0)


class App:
    def __init__(self, session, x, env, binary, name):
        self.session, self.x, self.env, self.name = session, x, env, name
        self.proc = session.spawn(name, [binary], env)
        self.window = x.wait_for_window("^MORVANTA$", session, 30)
        if self.window is None:
            raise CheckFailed("%s showed no MORVANTA window:\n%s" % (name, session.log_of(name)))

    def wait_exit(self, how, timeout=20):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the application did not end within %d s of %s" % (timeout, how))
        check(rc == 0, "%s ends the application with exit status 0 (got %d)" % (how, rc))


def click(x, sx, sy):
    x.xdo("mousemove", "--sync", sx, sy)
    x.xdo("click", 1)
    time.sleep(0.25)


def repeat_seconds(samples, per_second, shortest, longest):
    """The lag between shortest and longest seconds at which the loudness best repeats itself."""
    hop = per_second // 100   # envelope of 10 ms frames, both channels together
    env = [peak(samples[i:i + hop]) for i in range(0, len(samples) - hop + 1, hop)]
    mean = sum(env) / len(env)
    env = [e - mean for e in env]
    best, best_lag = None, 0
    for lag in range(int(shortest * 100), int(longest * 100) + 1):
        score = sum(a * b for a, b in zip(env, env[lag:])) / (len(env) - lag)
        if best is None or score > best:
            best, best_lag = score, lag
    return best_lag / 100.0


def read_settings(home):
    path = os.path.join(home, SETTINGS)
    if not os.path.exists(path):
        raise CheckFailed("no settings file at %s" % path)
    root = ET.parse(path).getroot()
    values = {v.get("name"): v for v in root.findall("VALUE")}
    setup = values.get("audioSetup")
    device = setup.find("DEVICESETUP") if setup is not None else None
    return {
        "deviceType": device.get("deviceType") if device is not None else None,
        "bpm": float(values["transportBpm"].get("val")) if "transportBpm" in values else None,
        "running": values["transportRunning"].get("val") if "transportRunning" in values else None,
        "muteInput": values["shouldMuteInput"].get("val") if "shouldMuteInput" in values else None,
        "state": "filterState" in values,
    }


def first_run(session, x, env, binary, work, home):
    app = App(session, x, env, binary, "app-1")
    ports = wait_for_ports(env, OUT_PORTS + IN_PORTS + (MIDI_PORT,), session)
    check(all(ports[p] for p in OUT_PORTS + IN_PORTS),
          "with no settings yet it opens on JACK, outputs and inputs connected: %s" % {
              p: ports[p] for p in OUT_PORTS + IN_PORTS})

    left, top, width, height = x.geometry(app.window)
    border = (width - EDITOR_SIZE[0]) // 2
    title = height - 2 * border - BAR_HEIGHT - EDITOR_SIZE[1]
    check(0 <= border <= 4 and width == EDITOR_SIZE[0] + 2 * border and 0 < title <= 40,
          "the window is %dx%d: the editor, the transport bar, a title bar of %d and a border of %d" % (
              width, height, title, border))
    # The content's top left on the screen.
    cx, cy = left + border, top + border + title

    # Painted: the editor shows far more than a flat fill.
    end = time.monotonic() + 10
    while True:
        image = x.capture()
        painted = colours(image, (cx, cy + BAR_HEIGHT) + EDITOR_SIZE)
        if painted > 50 or time.monotonic() > end:
            break
        time.sleep(0.2)
    subprocess.run(["import", "-silent", "-window", "root", os.path.join(work, "standalone.png")],
                   env=env, timeout=30, check=False)
    write_png(os.path.join(work, "standalone-window.png"), image, (left, top, width, height))
    check(painted > 50, "the editor is painted (%d colours)" % painted)

    quiet, _ = record(env, os.path.join(work, "before-note.wav"), 1)
    check(peak(quiet) <= SILENT_PEAK, "no key held, no sound: peak %d" % peak(quiet))

    # A one-second loop: middle C held for its first half, from a client of its own.
    sender = session.spawn("sender", ["jack_midiseq", "sender", "48000", "0", "60", "24000"], env)
    wait_for_ports(env, ("sender:out",), session)
    jack(env, "jack_connect", "sender:out", MIDI_PORT)
    time.sleep(0.3)
    played, per_second = record(env, os.path.join(work, "with-note.wav"), 3)
    sender.terminate()
    sender.wait(5)
    # The sender may have gone with the key down: a note lasting one sample, on and off in the same
    # JACK period whenever this one goes, lets it up again.
    release = session.spawn("release", ["jack_midiseq", "release", "48000", "0", "60", "1"], env)
    wait_for_ports(env, ("release:out",), session)
    jack(env, "jack_connect", "release:out", MIDI_PORT)
    time.sleep(0.5)
    release.terminate()
    release.wait(5)
    tenth = per_second // 10
    audible = sum(1 for i in range(0, len(played) - tenth + 1, tenth) if peak(played[i:i + tenth]) > AUDIBLE_PEAK)
    check(peak(played) > AUDIBLE_PEAK and audible >= 5,
          "a note from JACK MIDI plays: peak %d, %d of %d tenths of a second audible" % (
              peak(played), audible, len(played) // tenth))

    # The voice's tail dies away before the transport starts.
    for attempt in range(10):
        tail, _ = record(env, os.path.join(work, "tail.wav"), 1)
        if peak(tail) <= TAIL_PEAK:
            break
    check(peak(tail) <= TAIL_PEAK, "the note's sound fades once the key is up: peak %d" % peak(tail))

    # A key of the on-screen keyboard held down plays as well.
    ex, ey = cx, cy + BAR_HEIGHT
    x.xdo("mousemove", "--sync", ex + WHITE_KEY[0], ey + WHITE_KEY[1])
    x.xdo("mousedown", 1)
    try:
        pressed, per_second = record(env, os.path.join(work, "screen-key.wav"), 2)
    finally:
        x.xdo("mouseup", 1)
    check(peak(pressed) > AUDIBLE_PEAK, "a key of the on-screen keyboard plays: peak %d" % peak(pressed))
    for attempt in range(10):
        tail, _ = record(env, os.path.join(work, "tail.wav"), 1)
        if peak(tail) <= TAIL_PEAK:
            break
    check(peak(tail) <= TAIL_PEAK, "its sound fades once the key is up: peak %d" % peak(tail))

    # 147 typed, and "+" three times: 150 BPM, a bar of four quarters in 1.6 seconds. At 120 BPM
    # the same search would find 2 s.
    click(x, cx + TEMPO_BOX[0], cy + TEMPO_BOX[1])
    x.xdo("key", "ctrl+a")
    x.xdo("type", "--delay", 50, "147")
    x.xdo("key", "Return")
    for _ in range(3):
        click(x, cx + TEMPO_UP[0], cy + TEMPO_UP[1])
    click(x, cx + RUN_BUTTON[0], cy + RUN_BUTTON[1])
    running, per_second = record(env, os.path.join(work, "transport.wav"), 8)
    cycle = repeat_seconds(running, per_second, 1.2, 3.6)
    check(peak(running) > AUDIBLE_PEAK and any(abs(cycle - bars * 1.6) < 0.08 for bars in (1, 2)),
          "START runs the transport and \"Takt\" speaks by itself on it, in bars of 150 BPM: "
          "peak %d, repeating every %.2f s" % (peak(running), cycle))

    # The close button is the title bar's rightmost square.
    click(x, left + width - border - title // 2 - 2, top + border + title // 2)
    app.wait_exit("the window's close button")

    stored = read_settings(home)
    check(stored["deviceType"] == "JACK" and stored["bpm"] == 150.0 and stored["running"] == "1"
          and stored["muteInput"] == "0" and stored["state"],
          "the settings file holds the JACK setup, the running transport at 150 BPM, the input unmuted and "
          "the instrument's state: %s" % stored)


def second_run(session, x, env, binary, work, home):
    # Edited behind the application's back: only a tempo it read comes back.
    path = os.path.join(home, SETTINGS)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(re.sub(r'name="transportBpm" val="[^"]*"', 'name="transportBpm" val="97.0"', text))

    app = App(session, x, env, binary, "app-2")
    ports = wait_for_ports(env, OUT_PORTS + (MIDI_PORT,), session)
    check(all(ports[p] for p in OUT_PORTS), "the stored setup opens JACK again")
    # The stored transport runs from the start: "Takt" speaks with no note.
    speaking, _ = record(env, os.path.join(work, "restarted.wav"), 2)
    check(peak(speaking) > AUDIBLE_PEAK, "the stored running transport plays at once: peak %d" % peak(speaking))

    # The vocoder on the audio input: a VOCODER preset, its input switched to "Mik / spår".
    left, top, width, height = x.geometry(app.window)
    border = (width - EDITOR_SIZE[0]) // 2
    ex, ey = left + border, top + height - border - EDITOR_SIZE[1]
    click(x, ex + VOCODER_GROUP[0], ey + VOCODER_GROUP[1])
    click(x, ex + FIRST_ROW[0], ey + FIRST_ROW[1])
    click(x, ex + INPUT_CHOICE[0], ey + INPUT_CHOICE[1])
    time.sleep(0.3)
    x.xdo("key", "Down")
    time.sleep(0.2)
    x.xdo("key", "Return")
    time.sleep(0.5)
    subprocess.run(["import", "-silent", "-window", "root", os.path.join(work, "vocoder.png")],
                   env=env, timeout=30, check=False)
    # The dummy server's capture ports give silence: the carriers stay off.
    for attempt in range(10):
        hush, _ = record(env, os.path.join(work, "vocoder-silent-input.wav"), 1)
        if peak(hush) <= TAIL_PEAK:
            break
    check(peak(hush) <= TAIL_PEAK, "the vocoder on a silent input is quiet: peak %d" % peak(hush))
    metro = session.spawn("metro", ["jack_metro", "-n", "tick", "-b", "240", "-f", "220", "-D", "150", "-A", "0.5"], env)
    wait_for_ports(env, ("tick:240_bpm",), session)
    for port in IN_PORTS:
        jack(env, "jack_connect", "tick:240_bpm", port)
    vocoded, _ = record(env, os.path.join(work, "vocoder-input.wav"), 2)
    metro.terminate()
    metro.wait(5)
    check(peak(vocoded) > AUDIBLE_PEAK, "a tone on the audio input plays through the vocoder: peak %d" % peak(vocoded))

    os.kill(app.proc.pid, signal.SIGTERM)
    app.wait_exit("SIGTERM")
    stored = read_settings(home)
    check(stored["deviceType"] == "JACK" and stored["bpm"] == 97.0 and stored["running"] == "1",
          "the tempo it read, its running transport and the setup it restored are written back: %s" % stored)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="the built standalone application")
    parser.add_argument("--out", required=True, help="folder for the screenshot, recordings and logs")
    parser.add_argument("--timeout", type=float, default=150)
    args = parser.parse_args()

    def body(run):
        session = run.session
        session.start_x()
        env = session.host_env(os.path.join(run.work, "no-lv2"))
        session.start_jack(env)
        run.x = X(env)
        binary = os.path.abspath(args.app)
        print("display %s, JACK server %s" % (session.display, env["JACK_DEFAULT_SERVER"]))
        first_run(session, run.x, env, binary, run.work, env["HOME"])
        second_run(session, run.x, env, binary, run.work, env["HOME"])

    return run_host_test(args.out, args.timeout,
                         ("Xvfb", "jackd", "jack_wait", "jack_lsp", "jack_connect", "jack_rec", "jack_midiseq",
                          "xdotool", "xwininfo", "import"),
                         body, ("app-1", "app-2", "jackd", "xvfb"))


if __name__ == "__main__":
    sys.exit(main())
