#!/usr/bin/env python3
"""Typing into MORVANTA's editor inside Ardour 7.3's plugin window, under Xvfb.

Starts everything it needs and stops it again: an Xvfb from display 100 up, ardour7-lua making a
session with MORVANTA on a MIDI track (make_gui_session.lua), then Ardour's window on that session,
with LV2_PATH naming only the built bundle's folder and HOME and the XDG folders in a fresh folder.
Ardour's user configuration is seeded there so that it opens the session at once: the first-run
wizard marked done (.a7), the dummy backend shown and started by itself at the session's rate and
cycle.

An Ardour that quits before its window opens is started once more, on a new X server.

There is no window manager: the script gives a window the keyboard focus itself where a
click-to-focus manager would. Input goes through XTest (xdotool).

What it does and checks, as a user would: shows the mixer (Alt+M), double-clicks MORVANTA in the
track's strip, which
opens Ardour's plugin window with the editor (1200 x 780) in it; clicks into the text box, which
takes the keyboard focus to the editor's own X window; types a phrase with spaces over the
preset's text and presses Return; saves the session with Ctrl+S in Ardour's main window and reads
the plugin's state from the session's plugins folder (morvanta_e2e_state): the text is the
phrase. Ardour's playhead, saved with the session, is still at 0: none of the spaces reached
Ardour's transport. Then the space bar in Ardour's own window rolls the transport and the next
save shows the playhead moved, so the playhead check can see a space Ardour takes.
Screenshots and logs go to --out. Exit status: 0 passed, 1 a check failed, 2 the setup failed.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True      # nothing of the run in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from run_e2e import (EDITOR_SIZE, TEXT_BOX, CheckFailed, SetupError, X, run_host_test,  # noqa: E402
                     check, wait_painted, write_png)

PLUGIN_URI = "https://trundelvik.audio/plugins/morvanta"
SESSION_NAME = "morvanta"

# The engine settings make_gui_session.lua gives the session; "lru" only orders remembered states.
ARDOUR_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""

# A processor of the mixer strip is drawn on this colour when it is a plugin (Ardour 7.3's default
# theme); MORVANTA is the only plugin in the session.
PLUGIN_PROCESSOR_RGB = (102, 48, 48)


def seed_ardour_config(home):
    folder = os.path.join(home, ".config", "ardour7")
    os.makedirs(folder, exist_ok=True)
    for name, text in (("config", ARDOUR_CONFIG), (".a7", "")):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


def make_session(session, ardour_lua, script, env, folder):
    """ardour7-lua writes the session; returns its .ardour file. Retried once, as Ardour 7.3's
    headless runs sometimes die on the way out."""
    lua_env = {k: v for k, v in env.items() if k != "DISPLAY"}
    for attempt in (1, 2):
        shutil.rmtree(folder, ignore_errors=True)
        log_path = os.path.join(session.work, "ardour7-lua-%d.log" % attempt)
        with open(log_path, "wb") as log:
            try:
                subprocess.run([ardour_lua, script, folder], env=lua_env, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT, cwd=session.work,
                               timeout=min(40, session.remaining()), start_new_session=True)
            except subprocess.TimeoutExpired:
                pass
        with open(log_path, errors="replace") as f:
            log_text = f.read()
        path = os.path.join(folder, SESSION_NAME + ".ardour")
        if "stage saved" in log_text and os.path.isfile(path):
            return path
    raise SetupError("ardour7-lua made no session:\n" + "\n".join(log_text.splitlines()[-15:]))


def plugin_state_dir(session_file):
    """The folder holding MORVANTA's state as the session file names it."""
    root = ET.parse(session_file).getroot()
    for proc in root.iter("Processor"):
        if proc.get("unique-id") == PLUGIN_URI:
            lv2 = proc.find("lv2")
            if lv2 is None or not lv2.get("state-dir"):
                raise CheckFailed("the session holds MORVANTA without a state folder")
            return os.path.join(os.path.dirname(session_file), "plugins", proc.get("id"), lv2.get("state-dir"))
    raise CheckFailed("the session holds no MORVANTA")


def saved_playhead(session_file):
    root = ET.parse(os.path.join(os.path.dirname(session_file), "instant.xml")).getroot()
    editor = root.find("Editor")
    if editor is None or editor.get("playhead") is None:
        raise CheckFailed("the session's instant.xml holds no playhead")
    return int(editor.get("playhead"))


def find_colour_box(image, rgb, area):
    """Bounding box of the pixels of colour rgb inside area (x, y, w, h), or None."""
    w, _, data = image
    x0, y0, bw, bh = area
    want = bytes(rgb)
    xs, ys = [], []
    for y in range(y0, y0 + bh):
        row = data[(y * w + x0) * 3:(y * w + x0 + bw) * 3]
        for i in range(0, len(row), 3):
            if row[i:i + 3] == want:
                xs.append(x0 + i // 3)
                ys.append(y)
    if len(xs) < 50:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class ArdourEnded(Exception):
    pass


class Ardour:
    def __init__(self, session, x, env, state_tool, bundle, shots):
        self.session, self.x, self.env = session, x, env
        self.state_tool, self.bundle, self.shots = state_tool, bundle, shots
        self.proc = None
        self.main = None
        self.window = None
        self.ui = None          # the editor's own window: (id, x, y, width, height) on the screen
        self.saves = 0

    def start(self, session_file):
        """Ardour on the session, until its window shows; ArdourEnded when it quits before."""
        self.session_file = session_file
        self.proc = self.session.spawn("ardour", ["ardour", "--no-splash", "--no-announcements", session_file],
                                       self.env)
        end = time.monotonic() + 45
        while time.monotonic() < end:
            found = self.x.find("^%s - Ardour$" % SESSION_NAME)
            if found:
                self.main = found[0]
                return
            if self.proc.poll() is not None:
                errors = [l for l in self.session.log_of("ardour").splitlines() if "[ERROR]" in l]
                xvfb = [proc for name, proc in self.session.procs if name == "xvfb"]
                socket = "/tmp/.X11-unix/X" + self.session.display.lstrip(":")
                raise ArdourEnded("%s; Xvfb %s, %s %s" % (
                    "; ".join(errors) or "exit status %d" % self.proc.returncode,
                    "running" if xvfb and xvfb[-1].poll() is None else "gone",
                    socket, "there" if os.path.exists(socket) else "missing"))
            self.session.remaining()
            time.sleep(0.2)
        raise CheckFailed("Ardour showed no session window; windows: %s" % self.window_names())

    def window_names(self):
        names = []
        for w in self.x.find("."):
            names.append(self.x.run("xdotool", "getwindowname", str(w), check=False).strip())
        return ", ".join(repr(n) for n in names)

    def open_plugin_window(self):
        """Shows the mixer and double-clicks MORVANTA in its strip; returns once the editor's window
        is there."""
        self.x.focus(self.main)
        self.x.xdo("key", "alt+m")
        end = time.monotonic() + 15
        box = None
        while box is None:
            left, top, width, height = self.x.geometry(self.main)
            image = self.x.capture()
            box = find_colour_box(image, PLUGIN_PROCESSOR_RGB, (left, top, width // 2, height))
            if box is None:
                if time.monotonic() > end:
                    write_png(os.path.join(self.shots, "no-strip.png"), image)
                    raise CheckFailed("Alt+M showed no mixer strip with a plugin (no-strip.png)")
                time.sleep(0.3)
        x, y, w, h = box
        self.x.focus(self.main)
        self.x.xdo("mousemove", "--sync", x + w // 2, y + h // 2)
        self.x.xdo("click", "--repeat", 2, "--delay", 80, 1)
        self.window = self.x.wait_for_window("^MORVANTA: MORVANTA", self.session, 20)
        if self.window is None:
            raise CheckFailed("the double-click opened no plugin window; windows: %s" % self.window_names())
        end = time.monotonic() + 15
        while time.monotonic() < end:
            match = [w for w in self.x.tree(self.window) if (w[2], w[3]) == EDITOR_SIZE]
            if match:
                w = match[-1]
                self.ui = (w[0], w[4], w[5], w[2], w[3])
                return self.ui
            time.sleep(0.2)
        raise CheckFailed("no %dx%d window inside Ardour's plugin window" % EDITOR_SIZE)

    def click(self, px, py):
        self.x.xdo("mousemove", "--sync", self.ui[1] + px, self.ui[2] + py)
        self.x.xdo("click", 1)
        time.sleep(0.3)

    def shot(self, name):
        image = self.x.capture()
        write_png(os.path.join(self.shots, name + ".png"), image)
        return image

    def save(self, label):
        """Ctrl+S in Ardour's main window; returns (the plugin's attributes, the saved playhead)."""
        self.saves += 1
        stamp = os.stat(self.session_file).st_mtime_ns
        self.x.focus(self.main)
        time.sleep(0.2)
        self.x.xdo("key", "ctrl+s")
        end = time.monotonic() + 10
        while os.stat(self.session_file).st_mtime_ns == stamp:
            if time.monotonic() > end:
                raise CheckFailed("Ctrl+S in Ardour's window saved no session (%s)" % label)
            time.sleep(0.1)
        time.sleep(0.5)
        state = plugin_state_dir(self.session_file)
        result = subprocess.run([self.state_tool, self.bundle, state], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        if result.returncode != 0:
            raise CheckFailed("state %s: %s" % (state, result.stderr.decode(errors="replace")))
        attrs = {}
        for line in result.stdout.decode("utf-8").splitlines():
            kind, key, value = (line.split(" ", 2) + [""])[:3]
            if kind == "attr":
                attrs[key] = value
        return attrs, saved_playhead(self.session_file)

    def kill(self):
        # Ardour asks before it quits; the session is throwaway.
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def drive(ardour):
    ui = ardour.open_plugin_window()
    check((ui[3], ui[4]) == EDITOR_SIZE, "Ardour's plugin window holds the editor, %dx%d" % (ui[3], ui[4]))
    opened = wait_painted(ardour)
    write_png(os.path.join(ardour.shots, "01-plugin-window.png"), opened)
    before, playhead = ardour.save("opened")
    check(playhead == 0, "the playhead is at 0 before typing (%d)" % playhead)

    phrase = "hej hopp tio ord"
    ardour.click(TEXT_BOX[0] + 40, TEXT_BOX[1] + TEXT_BOX[3] // 2)
    focused = ardour.x.focused()
    check(focused == ui[0], "the click into the text box gives the editor's window the keyboard focus "
          "(0x%x; plugin window 0x%x)" % (focused, ardour.window))
    ardour.x.xdo("key", "ctrl+a")
    ardour.x.xdo("type", "--delay", 60, phrase)
    ardour.x.xdo("key", "Return")
    time.sleep(0.5)
    ardour.shot("02-typed")
    typed, playhead = ardour.save("typed")
    check(typed.get("text") == phrase and before.get("text") != phrase,
          "the text in the saved session is the typed phrase, spaces and all: %r (was %r)" % (
              typed.get("text"), before.get("text")))
    check(playhead == 0, "Ardour's transport did not roll on the typed spaces (playhead %d)" % playhead)

    # The control: the same check sees the space bar when Ardour's own window has the focus.
    ardour.x.focus(ardour.main)
    ardour.x.xdo("key", "space")
    time.sleep(1.0)
    _, playhead = ardour.save("rolling")
    ardour.x.xdo("key", "space")
    check(playhead > 0, "the space bar in Ardour's window rolls the transport (playhead %d)" % playhead)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ardour-lua", default="ardour7-lua")
    parser.add_argument("--bundle", required=True, help="the built MORVANTA.lv2 folder")
    parser.add_argument("--state-tool", required=True, help="morvanta_e2e_state")
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--timeout", type=float, default=85)
    args = parser.parse_args()

    bundle = os.path.abspath(args.bundle)

    def body(run):
        session, work = run.session, run.work
        ardour = None

        def stop_ardour():
            if ardour is not None:
                ardour.kill()
            shutil.rmtree(os.path.join(work, "session"), ignore_errors=True)

        run.on_close.append(stop_ardour)
        session.start_x()
        env = session.host_env(os.path.dirname(bundle))
        seed_ardour_config(env["HOME"])
        session_file = make_session(session, args.ardour_lua, os.path.join(HERE, "make_gui_session.lua"),
                                    env, os.path.join(work, "session"))
        # Now and then Ardour cannot open the display it was given ("VSTFX: Failed opening
        # connection to X") while other tests start and stop X servers beside this one, and
        # quits; then once more on a new X server.
        for attempt in (1, 2):
            run.x = X(env)
            ardour = Ardour(session, run.x, env, os.path.abspath(args.state_tool), bundle, work)
            print("display %s, Ardour with LV2_PATH=%s" % (session.display, env["LV2_PATH"]))
            try:
                ardour.start(session_file)
                break
            except ArdourEnded as e:
                if attempt == 2:
                    raise CheckFailed("Ardour quit before its window opened: %s" % e)
                print("Ardour quit before its window opened (%s); again on a new X server" % e)
                session.close()
                os.replace(os.path.join(work, "ardour.log"), os.path.join(work, "ardour-quit.log"))
                session.start_x()
                env["DISPLAY"] = session.display
        drive(ardour)

    return run_host_test(args.out, args.timeout, ("Xvfb", "ardour", args.ardour_lua, "xdotool", "xwininfo", "import"),
                         body, ("ardour",), noise=("[INFO]",), failures=(ET.ParseError,))


if __name__ == "__main__":
    sys.exit(main())
