#!/usr/bin/env python3
"""MORVANTA's editor inside jalv.gtk3 under Xvfb, driven by synthetic X input.

Starts everything it needs and stops it again, also when a check fails or time runs out: an Xvfb
on a display the server picks itself, a JACK dummy server of its own name, and jalv.gtk3 with
LV2_PATH naming only the built bundle's folder and HOME, the XDG folders and JACK's home in a
fresh folder of the build tree. Each child dies with this script (PR_SET_PDEATHSIG), so a test
killed by CTest leaves nothing behind.

There is no window manager: the script gives jalv's window the keyboard focus itself, as a
click-to-focus manager would, so keys take the path they take on a desktop (jalv's GTK window
first). Input goes through XTest (xdotool). The plugin's state is read the way jalv stores it:
File > Save writes a state directory, whose state.ttl morvanta_e2e_state reads through lilv.

Checks, each through the state jalv saves: the editor is a 1200 x 780 window with no "Made with
JUCE" splash coming and going in its corner; a phrase typed into the text box (spaces included)
and Return become the processor's text; the next-preset button loads the next preset, index and
text; a group button shows that group, whose first row then loads a preset of it; dragging VOLYM
down lowers `vol` and moves no other parameter.
Screenshots go to --out. Exit status: 0 passed, 1 a check failed, 2 the setup failed.
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

PLUGIN_URI = "https://trundelvik.audio/plugins/morvanta"
EDITOR_SIZE = (1200, 780)
SCREEN = (1600, 1000)

# Editor pixels of the panel's layout.
TEXT_BOX = (290, 104, 528, 40)
NEXT_BUTTON = (674, 20, 32, 32)
VOL_KNOB = (1010, 4, 80, 62)
GROUPS = ["ROBOT", "VOCODER", "TALKBOX", "AUTOTUNE", "KÖR", "MEGAFON", "SPÖKE", "MONSTER", "CHIP",
          "RAVE", "ACID", "FRYS"]
PRESET_LIST = (24, 246, 234, 422)
LIST_ROW_HEIGHT = 24

# The splash JUCE would put into the editor's bottom-right corner stays for two seconds and then
# fades; a corner this size holds it.
SPLASH_CORNER = (200, 100)
SPLASH_GONE_S = 5.0


class SetupError(Exception):
    pass


class CheckFailed(Exception):
    pass


def die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)   # PR_SET_PDEATHSIG
    os.setsid()


def center(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


class Session:
    """The processes of one run, stopped in reverse order by close()."""

    def __init__(self, work, deadline):
        self.work = work
        self.deadline = deadline
        self.procs = []
        self.display = None
        self.env = None

    def remaining(self):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise CheckFailed("out of time")
        return left

    def spawn(self, name, argv, env, pass_fds=()):
        log = open(os.path.join(self.work, name + ".log"), "wb")
        try:
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, pass_fds=pass_fds,
                                    cwd=self.work, preexec_fn=die_with_parent)
        except OSError as e:
            raise SetupError("cannot start %s: %s" % (argv[0], e))
        finally:
            log.close()
        self.procs.append((name, proc))
        return proc

    def log_of(self, name):
        try:
            with open(os.path.join(self.work, name + ".log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def close(self):
        for name, proc in reversed(self.procs):
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
        self.procs = []

    def start_x(self):
        # Display numbers from 100 up: a JUCE process without DISPLAY (other tests running
        # beside this one) connects to :0, and would lose its server when this test ends.
        for n in range(100, 200):
            proc = self.try_x(n)
            if proc:
                self.display = ":%d" % n
                return proc
        raise SetupError("Xvfb found no free display:\n" + self.log_of("xvfb"))

    def try_x(self, n):
        """Xvfb on display n, once it accepts connections; None when another server holds n."""
        read_end, write_end = os.pipe()
        proc = self.spawn("xvfb", ["Xvfb", ":%d" % n, "-displayfd", str(write_end), "-nolisten", "tcp",
                                   "-screen", "0", "%dx%dx24" % SCREEN], os.environ.copy(),
                          pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        end = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
                if not ready:
                    raise SetupError("Xvfb gave no display:\n" + self.log_of("xvfb"))
                chunk = os.read(read_end, 16)
                if not chunk:
                    proc.wait()
                    return None
                number += chunk
        finally:
            os.close(read_end)
        return proc

    def host_env(self, lv2_path):
        home = os.path.join(self.work, "home")
        for sub in ("", ".config", ".local/share", ".cache", "run"):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "LV2_PATH", "JACK_DEFAULT_SERVER", "SESSION_MANAGER",
                            "DBUS_SESSION_BUS_ADDRESS")
               and not k.startswith("XDG_") and not k.startswith("GTK")}
        env.update(HOME=home, DISPLAY=self.display, LV2_PATH=lv2_path,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"),
                   JACK_DEFAULT_SERVER="morvanta-e2e-%d" % os.getpid(),
                   # The C locale, where X hands JUCE Latin-1 bytes: å, ä and ö must still arrive.
                   LC_ALL="C", LANG="C",
                   JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1",
                   NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory", GTK_USE_PORTAL="0", GDK_BACKEND="x11")
        return env

    def start_jack(self, env):
        sweep_dead_jack_servers()
        self.spawn("jackd", ["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"],
                             "-d", "dummy", "-r", "48000", "-p", "256"], env)
        if subprocess.run(["jack_wait", "-w", "-t", "20"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            raise SetupError("the JACK dummy server did not start:\n" + self.log_of("jackd"))


def sweep_dead_jack_servers():
    """A JACK server killed outright leaves its files in /dev/shm; those of earlier runs go."""
    try:
        names = os.listdir("/dev/shm")
    except OSError:
        return
    for name in names:
        m = re.search(r"morvanta-e2e-(\d+)_", name)
        if m and not os.path.exists("/proc/" + m.group(1)):
            try:
                os.remove(os.path.join("/dev/shm", name))
            except OSError:
                pass


class X:
    """xdotool, xwininfo and import on one display."""

    def __init__(self, env):
        self.env = env

    def run(self, *argv, check=True, env=None):
        result = subprocess.run(list(argv), env=env or self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        if check and result.returncode != 0:
            raise CheckFailed("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", "replace")

    def xdo(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def find(self, name):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", name, check=False)
        return [int(w) for w in out.split()]

    def wait_for_window(self, name, session, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.find(name)
            if found:
                return found[0]
            session.remaining()
            time.sleep(0.1)
        return None

    def tree(self, window):
        """(id, name, width, height, absolute x, absolute y) of every window below `window`."""
        out = self.run("xwininfo", "-tree", "-id", str(window))
        found = []
        for line in out.splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)).*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
            if m:
                found.append((int(m.group(1), 16), m.group(2) or "", int(m.group(3)), int(m.group(4)),
                              int(m.group(5)), int(m.group(6))))
        return found

    def geometry(self, window):
        out = self.run("xwininfo", "-id", str(window))
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def focus(self, window):
        self.xdo("windowfocus", "--sync", window)

    def focused(self):
        return int(self.run("xdotool", "getwindowfocus", "-f").strip() or 0)

    def capture(self):
        """The whole screen as (width, height, RGB bytes)."""
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=30).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise CheckFailed("import gave no screen image")
        w, h = int(m.group(1)), int(m.group(2))
        return w, h, data[m.end():m.end() + w * h * 3]


def write_png(path, image, box=None):
    w, h, rgb = image
    x0, y0, bw, bh = box if box else (0, 0, w, h)
    rows = b"".join(b"\0" + rgb[((y0 + y) * w + x0) * 3:((y0 + y) * w + x0 + bw) * 3] for y in range(bh))
    chunk = lambda tag, body: struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", bw, bh, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def region(image, box):
    w, _, rgb = image
    x0, y0, bw, bh = box
    return b"".join(rgb[((y0 + y) * w + x0) * 3:((y0 + y) * w + x0 + bw) * 3] for y in range(bh))


def colours(image, box):
    data = region(image, box)
    return len({data[i:i + 3] for i in range(0, len(data), 3)})


class Jalv:
    def __init__(self, session, x, env, state_tool, bundle, shots):
        self.session, self.x, self.env = session, x, env
        self.state_tool, self.bundle, self.shots = state_tool, bundle, shots
        self.top = None
        self.ui = None          # the plugin's own window: (id, x, y, width, height) on the screen
        self.saves = 0

    def start(self):
        self.proc = self.session.spawn("jalv", ["jalv.gtk3", PLUGIN_URI], self.env)
        self.top = self.x.wait_for_window("^MORVANTA$", self.session, 30)
        if self.top is None:
            raise CheckFailed("jalv.gtk3 showed no MORVANTA window:\n" + self.session.log_of("jalv"))
        self.x.focus(self.top)

    def find_ui(self, size, timeout=20):
        """The plugin's own window among jalv's: the deepest one of the editor's size."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            match = [w for w in self.x.tree(self.top) if (w[2], w[3]) == size]
            if match:
                w = match[-1]
                self.ui = (w[0], w[4], w[5], w[2], w[3])
                return self.ui
            self.session.remaining()
            time.sleep(0.2)
        raise CheckFailed("no %dx%d window inside jalv's; the windows there:\n%s" % (
            size + ("\n".join(map(str, self.x.tree(self.top))),)))

    def screen_point(self, px, py):
        return self.ui[1] + px, self.ui[2] + py

    def click(self, px, py):
        sx, sy = self.screen_point(px, py)
        self.x.xdo("mousemove", "--sync", sx, sy)
        self.x.xdo("click", 1)
        time.sleep(0.3)

    def drag(self, px, py, dx, dy, steps=10):
        sx, sy = self.screen_point(px, py)
        self.x.xdo("mousemove", "--sync", sx, sy)
        self.x.xdo("mousedown", 1)
        for i in range(1, steps + 1):
            time.sleep(0.03)
            self.x.xdo("mousemove", "--sync", sx + dx * i // steps, sy + dy * i // steps)
        self.x.xdo("mouseup", 1)
        time.sleep(0.3)

    # Latin-1 letters go by their keysym names, which the Swedish map holds on keys of their own.
    # (xdotool's "type" sends them as Unicode keysyms on a borrowed key, which Xlib cannot turn
    # into Latin-1 text in the C locale, so no key event would reach the plugin at all.)
    KEYSYMS = {"å": "aring", "ä": "adiaeresis", "ö": "odiaeresis",
               "Å": "Aring", "Ä": "Adiaeresis", "Ö": "Odiaeresis", "é": "eacute"}

    def type(self, text):
        run = ""
        for ch in text + "\0":
            if ch in self.KEYSYMS or ch == "\0":
                if run:
                    self.x.xdo("type", "--delay", 60, run)
                    run = ""
                if ch != "\0":
                    self.x.xdo("key", "--delay", 60, self.KEYSYMS[ch])
            else:
                run += ch

    def key(self, name):
        self.x.xdo("key", name)

    def shot(self, name):
        image = self.x.capture()
        box = (self.ui[1], self.ui[2], self.ui[3], self.ui[4])
        path = os.path.join(self.shots, name + ".png")
        write_png(path, image, box)
        return image

    def save_state(self, label):
        """Saves the plugin's state through jalv's File > Save; returns its attributes and params."""
        self.saves += 1
        target = os.path.join(self.session.work, "states", "%02d-%s" % (self.saves, label))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # File is the menu bar's first entry and Save its first item. A busy machine may open the
        # menu after the keys went out, so a missed attempt is closed and repeated.
        left, top, _, _ = self.x.geometry(self.top)
        dialog = None
        for attempt in range(3):
            self.x.focus(self.top)
            self.x.xdo("mousemove", "--sync", left + 20, top + (self.ui[2] - top) // 2)
            self.x.xdo("click", 1)
            time.sleep(0.5 + attempt)
            self.x.xdo("key", "Down")
            time.sleep(0.3)
            self.x.xdo("key", "Return")
            dialog = self.x.wait_for_window("^Save State$", self.session, 5 + 5 * attempt)
            if dialog is not None:
                break
            self.x.xdo("key", "Escape")
        if dialog is None:
            raise CheckFailed("jalv's File > Save opened no Save State dialog")
        self.x.focus(dialog)
        time.sleep(0.3)
        self.x.xdo("key", "ctrl+a")
        self.x.xdo("type", "--delay", 10, target)
        time.sleep(0.5)
        self.x.xdo("key", "Return")
        state_file = os.path.join(target, "state.ttl")
        end = time.monotonic() + 10
        while not os.path.exists(state_file) and time.monotonic() < end:
            time.sleep(0.1)
        time.sleep(0.3)
        if not os.path.exists(state_file):
            raise CheckFailed("jalv wrote no %s" % state_file)
        result = subprocess.run([self.state_tool, self.bundle, target], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        if result.returncode != 0:
            raise CheckFailed("state %s: %s" % (target, result.stderr.decode(errors="replace")))
        attrs, params = {}, {}
        for line in result.stdout.decode("utf-8").splitlines():
            kind, key, value = (line.split(" ", 2) + [""])[:3]
            (attrs if kind == "attr" else params)[key] = value
        return attrs, params


def check(condition, message):
    if not condition:
        raise CheckFailed(message)
    print("ok: " + message)


def no_splash(jalv, first, mapped_at):
    ui = jalv.ui
    corner = (ui[1] + ui[3] - SPLASH_CORNER[0], ui[2] + ui[4] - SPLASH_CORNER[1]) + SPLASH_CORNER
    time.sleep(max(0.0, mapped_at + SPLASH_GONE_S - time.monotonic()))
    later = jalv.shot("corner-later")
    check(region(first, corner) == region(later, corner),
          "the editor's bottom-right corner is the same at once and %.0f s later: no splash" % SPLASH_GONE_S)


def wait_painted(jalv, timeout=10):
    """The first screen on which the editor shows more than a flat fill."""
    ui = jalv.ui
    end = time.monotonic() + timeout
    while True:
        image = jalv.x.capture()
        if colours(image, (ui[1], ui[2], ui[3], ui[4])) > 4 or time.monotonic() > end:
            return image
        time.sleep(0.1)


def drive_editor(jalv):
    mapped_at = time.monotonic()
    ui = jalv.find_ui(EDITOR_SIZE)
    check((ui[3], ui[4]) == EDITOR_SIZE, "the editor's window is %dx%d" % (ui[3], ui[4]))
    first = wait_painted(jalv)
    write_png(os.path.join(jalv.shots, "01-opened.png"), first, (ui[1], ui[2], ui[3], ui[4]))
    no_splash(jalv, first, mapped_at)
    opened, _ = jalv.save_state("opened")

    # A phrase with spaces and Swedish letters typed over the preset's text, committed by Return.
    phrase = "hej hopp på ön"
    # The click gives the editor's window the keyboard focus; a busy machine may take a while,
    # and keys sent before would go to jalv.
    for attempt in range(3):
        jalv.click(TEXT_BOX[0] + 40, TEXT_BOX[1] + TEXT_BOX[3] // 2)
        end = time.monotonic() + 3
        while jalv.x.focused() != ui[0] and time.monotonic() < end:
            time.sleep(0.1)
        if jalv.x.focused() == ui[0]:
            break
    print("keyboard focus after the click: 0x%x (jalv 0x%x, editor 0x%x)" % (jalv.x.focused(), jalv.top, ui[0]))
    jalv.key("ctrl+a")
    jalv.type(phrase)
    jalv.key("Return")
    time.sleep(0.3)
    jalv.shot("02-typed")
    typed, _ = jalv.save_state("typed")
    check(typed.get("text") == phrase, "the processor's text is the typed phrase, spaces and all: %r" % typed.get("text"))

    # The next preset replaces the typed text with its own.
    jalv.click(*center(NEXT_BUTTON))
    jalv.shot("03-next-preset")
    following, _ = jalv.save_state("next")
    expected = (int(typed["preset"]) + 1) % 205
    check(following.get("preset") == str(expected) and following.get("text") not in ("", phrase, None),
          "the next preset button loads preset %d (state: preset %s, text %r)" % (
              expected, following.get("preset"), following.get("text")))

    # A group button shows that group; its first row loads the group's first preset.
    group = "MONSTER"
    i = GROUPS.index(group)
    jalv.click(30 + (i % 3) * 75 + 35, 108 + (i // 3) * 29 + 12)
    jalv.shot("04-group-shown")
    jalv.click(PRESET_LIST[0] + 60, PRESET_LIST[1] + LIST_ROW_HEIGHT // 2)
    chosen, before = jalv.save_state("group-row")
    check(chosen.get("group") == group and chosen.get("preset") not in (None, following.get("preset")),
          "the %s button's first row loads a preset of that group (state: group %s, preset %s)" % (
              group, chosen.get("group"), chosen.get("preset")))

    # Dragging VOLYM down turns `vol` down and moves nothing else.
    knob_x, knob_y = VOL_KNOB[0] + VOL_KNOB[2] // 2, VOL_KNOB[1] + 18
    jalv.drag(knob_x, knob_y, 0, 80)
    jalv.shot("05-vol-dragged")
    _, after = jalv.save_state("vol-dragged")
    moved = sorted(k for k in after if after[k] != before.get(k))
    check(moved == ["vol"] and float(after["vol"]) < float(before["vol"]),
          "the drag moves vol from %s to %s, and nothing else (moved: %s)" % (
              before.get("vol"), after.get("vol"), ", ".join(moved)))


class Run:
    """What a host test's body fills in for the frame: the X helper once there is one (for the
    screenshot of a failure), and what to stop before the session closes."""

    def __init__(self, session, work):
        self.session = session
        self.work = work
        self.x = None
        self.on_close = []


def run_host_test(out, timeout, tools, body, logs, noise=("XRun",), failures=()):
    """The frame every host test shares: checks that its tools exist, starts in an empty work
    folder with a session of its own, runs body(run) and turns the outcome into an exit status
    (0 passed, 1 failed, 2 could not set up). A failure saves the screen and prints the tail of
    each log named in `logs`, without lines containing any of `noise`; the session is always closed
    and the throwaway HOME removed. `failures` are further exception types that mean a failed check."""
    for tool in tools:
        if shutil.which(tool) is None:
            print("missing %s (scripts/install-deps.sh installs it)" % tool)
            return 2

    work = os.path.abspath(out)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    session = Session(work, time.monotonic() + timeout)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    run = Run(session, work)
    status = 0
    try:
        body(run)
    except SetupError as e:
        print("setup failed: %s" % e)
        status = 2
    except (CheckFailed, subprocess.TimeoutExpired, OSError) + tuple(failures) as e:
        print("FAILED: %s" % e)
        status = 1
    finally:
        if status and run.x is not None:
            try:
                write_png(os.path.join(work, "failed-screen.png"), run.x.capture())
            except (CheckFailed, subprocess.TimeoutExpired, OSError):
                pass
        for stop in run.on_close:
            stop()
        session.close()
        if status:
            for name in logs:
                lines = [l for l in session.log_of(name).splitlines() if not any(n in l for n in noise)]
                print("---- %s.log\n%s" % (name, "\n".join(lines[-40:])))
        shutil.rmtree(os.path.join(work, "home"), ignore_errors=True)
    return status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True, help="the built MORVANTA.lv2 folder")
    parser.add_argument("--state-tool", required=True, help="morvanta_e2e_state")
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--timeout", type=float, default=150)
    args = parser.parse_args()
    bundle = os.path.abspath(args.bundle)

    def body(run):
        session = run.session
        session.start_x()
        env = session.host_env(os.path.dirname(bundle))
        session.start_jack(env)
        run.x = X(env)
        # A Swedish keyboard, as the users have: å, ä and ö on keys of their own, set before the
        # host connects (a map changed later would not reach the plugin's cached one).
        run.x.run("setxkbmap", "-display", session.display, "se")
        jalv = Jalv(session, run.x, env, os.path.abspath(args.state_tool), bundle, run.work)
        print("display %s, jalv.gtk3 with LV2_PATH=%s" % (session.display, env["LV2_PATH"]))
        jalv.start()
        drive_editor(jalv)

    return run_host_test(args.out, args.timeout,
                         ("Xvfb", "jackd", "jack_wait", "jalv.gtk3", "xdotool", "xwininfo", "import"),
                         body, ("jalv", "jackd", "xvfb"), noise=("XRun", "ProcessGraphAsync"))


if __name__ == "__main__":
    sys.exit(main())
