"""The terminal on a real X display, driven as an operator drives it.

An X server of its own (Xvfb, 1366x768, on a free display number), optionally a window manager
(openbox), the real `zentavo --demo` in a private home folder, and the means to work it: keys,
text and clicks through the X server (xdotool), the program's top-level windows, screenshots of
the root window compared region by region, and the terminal's files (printed tickets, the journal).
Only the Python standard library and command-line tools are used.
"""

import os
import re
import select
import subprocess
import time
from pathlib import Path


class Failure(Exception):
    """A check that did not hold; the run keeps a screenshot of the moment."""


def stop_process(process, grace=10):
    """Ends a child: asked to stop first, killed when it does not within `grace` seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_for(what, check, timeout=15.0, interval=0.05):
    """Polls check() until it returns something true; raises Failure naming `what` otherwise."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# ------------------------------------------------------------------------------ screenshots


class Shot:
    """A screenshot of the root window, as raw RGB (ImageMagick's import)."""

    PIXEL = 3

    def __init__(self, data, width, height):
        self.data, self.width, self.height = data, width, height
        self.bytes_per_line = width * self.PIXEL
        if len(data) != self.bytes_per_line * height:
            raise Failure(f"a screenshot of {len(data)} bytes for {width}x{height}")

    def pixel(self, x, y):
        at = y * self.bytes_per_line + self.PIXEL * x
        return tuple(self.data[at:at + 3])

    def save_png(self, path, region=None, scale=1):
        crop = ["-crop", "{2}x{3}+{0}+{1}".format(*region), "+repage"] if region else []
        if scale != 1:
            crop += ["-resize", f"{100 * scale}%"]
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", *crop,
                        f"png:{path}"], input=self.data, check=True, capture_output=True, timeout=60)

    def spans(self, other, region, red_too=True):
        """Per row of region (x, y, w, h) that differs: (y, first changed x, last changed x).
        With red_too false, a pixel that differs in its red part only does not count (a field or
        list painted in the focus colour, light cyan, instead of white: its text too)."""
        x0, y0, w, h = region
        x0, y0 = max(x0, 0), max(y0, 0)
        x1, y1 = min(x0 + w, self.width), min(y0 + h, self.height)
        found = []
        for y in range(y0, y1):
            at = y * self.bytes_per_line
            a = self.data[at + 3 * x0:at + 3 * x1]
            b = other.data[at + 3 * x0:at + 3 * x1]
            if a == b:
                continue
            if not red_too:
                # Green and blue only, as pixels of two bytes.
                a = bytes(v for pair in zip(a[1::3], a[2::3]) for v in pair)
                b = bytes(v for pair in zip(b[1::3], b[2::3]) for v in pair)
                if a == b:
                    continue
                found.append((y, *self._changed_between(a, b, 2, x0)))
                continue
            n = len(a) // 3
            lo, hi = 0, n  # pixels: a[:lo] equal, the first difference before hi
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if a[3 * lo:3 * mid] == b[3 * lo:3 * mid]:
                    lo = mid
                else:
                    hi = mid
            first = x0 + lo
            lo, hi = 0, n  # pixels from the end: the last lo equal, the last difference within hi
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if a[3 * (n - mid):3 * (n - lo)] == b[3 * (n - mid):3 * (n - lo)]:
                    lo = mid
                else:
                    hi = mid
            found.append((y, first, x0 + n - lo - 1))
        return found

    @staticmethod
    def _changed_between(a, b, size, x0):
        """(first, last) x of the pixels of `size` bytes that differ between rows a and b."""
        n = len(a) // size
        first = next(i for i in range(n) if a[size * i:size * i + size] != b[size * i:size * i + size])
        last = next(i for i in range(n - 1, -1, -1) if a[size * i:size * i + size] != b[size * i:size * i + size])
        return x0 + first, x0 + last

    def difference(self, other, region, ignored=(), red_too=True):
        """(bounding box, changed area) of the pixels that differ inside region (x, y, w, h),
        leaving out rows whose change lies wholly inside one of the ignored boxes. The area
        counts, per row, the span from its first to its last changed pixel."""
        left, top, right, bottom, area = None, None, None, None, 0
        for y, first, last in self.spans(other, region, red_too):
            if any(bx <= first and last < bx + bw and by <= y < by + bh for bx, by, bw, bh in ignored):
                continue
            area += last - first + 1
            left = first if left is None else min(left, first)
            right = last if right is None else max(right, last)
            top = y if top is None else top
            bottom = y
        if top is None:
            return None, 0
        return (left, top, right - left + 1, bottom - top + 1), area


def boxes(spans, slack=8):
    """Groups changed row spans into boxes (x, y, w, h): spans of nearby rows that overlap."""
    found = []
    for y, first, last in spans:
        for box in found:
            if y - box[3] <= slack and first <= box[2] + slack and last >= box[0] - slack:
                box[0], box[2], box[3] = min(box[0], first), max(box[2], last), y
                break
        else:
            found.append([first, y, last, y])
    return [(b[0], b[1], b[2] - b[0] + 1, b[3] - b[1] + 1) for b in found]


# ------------------------------------------------------------------------------ the X server


class Display:
    """Xvfb on a free display number, optionally with openbox."""

    def __init__(self, folder, window_manager):
        self.folder = Path(folder)
        self.window_manager = window_manager
        self.processes = []
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(self.folder / "xvfb.log", "wb"))
        self.processes.append(self.xvfb)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.close()
                raise Failure("Xvfb did not start: " + (self.folder / "xvfb.log").read_text(errors="replace"))
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        for variable in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY"):
            self.env.pop(variable, None)
        if window_manager:
            self.processes.append(subprocess.Popen(
                ["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=open(self.folder / "openbox.log", "wb")))
            wait_for("the window manager", lambda: "window id" in self.run(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))

    def run(self, *command, check=True):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise Failure(f"{' '.join(command)}: {done.stderr.strip() or done.returncode}")
        return done.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def scan(self, digits):
        """What a hand-held scanner does: the digits it reads typed as keys far faster than a
        person types, then Enter, in one burst (one xdotool; a carriage return is typed as Return)."""
        self.xdotool("type", "--delay", "5", digits + "\r")

    def right_click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")

    def click(self, x, y):
        """A click at (x, y); the pointer then rests in the screen's bottom-right corner, so that
        no tooltip or hover highlight of what lies under it changes the screen afterwards."""
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1", "mousemove", "1365", "767")

    def shot(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                              capture_output=True, check=True, timeout=30).stdout
        return Shot(data, 1366, 768)

    def focused_window(self):
        return self.xdotool("getwindowfocus", "-f", check=False).strip()

    def close(self):
        for process in reversed(self.processes):
            stop_process(process, 5)


# ------------------------------------------------------------------------------ the terminal


class Window:
    def __init__(self, ident, name, x, y, width, height):
        self.id, self.name = ident, name
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"{self.name!r} {self.width}x{self.height}+{self.x}+{self.y}"


class Terminal:
    """The terminal in a home folder of its own on the display: `zentavo --demo` with the demo
    server inside it, or, given a `central` (central.PostgresCentral), `zentavo` installed as a
    desk against that server: a settings file with the demo's database login, a C: folder of
    its own with the updater placeholder, the system printer's documents as PDF files in
    C:/IMPRESORA, and the server's address remembered by the login window."""

    def __init__(self, executable, banca, display, home, central=None):
        self.display, self.banca_executable, self.executable = display, banca, executable
        self.home = Path(home)
        for folder in ("config", "data", "cache", "work"):
            (self.home / folder).mkdir(parents=True, exist_ok=True)
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        settings = self.home / "zentavo.ini"
        self.settings = settings
        self.log_path = self.home / "zentavo.log"
        env = dict(display.env, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / "config"),
                   XDG_DATA_HOME=str(self.home / "data"), XDG_CACHE_HOME=str(self.home / "cache"),
                   XDG_RUNTIME_DIR=str(runtime), TZ="America/Caracas", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env = env
        if central is None:
            from central import DemoCentral
            self.data = self.home / "data" / "Zentavo" / "zentavo" / "demo"
            self.drive_c = self.data / "C"
            self.central = DemoCentral(banca, self.data / "banca", env)
            settings.write_text("")
            self.options = ["--config", str(settings), "--demo"]
        else:
            from central import DEMO_DATABASE, DEMO_TERMINAL_LOGIN
            self.central = central
            self.drive_c = self.home / "C"
            updater = self.drive_c / "Quimbo" / "UPdate_Zentavo.exe"
            updater.parent.mkdir(parents=True, exist_ok=True)
            updater.touch()
            settings.write_text(
                "[database]\n"
                f"user={DEMO_TERMINAL_LOGIN[0]}\npassword={DEMO_TERMINAL_LOGIN[1]}\n"
                "[drives]\n"
                f"C={self.drive_c}\n"
                "[clock]\nset_system_clock=false\n"
                "[printing]\nfolder_without_queue=C:/IMPRESORA\n")
            # What the login window remembers of the last login: the server's address.
            remembered = self.home / "config" / "Zentavo" / "WTxtTzentavo.ini"
            remembered.parent.mkdir(parents=True, exist_ok=True)
            remembered.write_text(f"[TextBox]\nText0=00010101\nText1={DEMO_DATABASE}\nText2={central.address}\n")
            self.options = ["--config", str(settings)]
        settings.chmod(0o600)
        self.printer_folder = self.drive_c / "IMPRESORA"
        self.process = subprocess.Popen([executable, *self.options],
                                        cwd=self.home / "work", env=env, stdin=subprocess.DEVNULL,
                                        stdout=open(self.log_path, "wb"), stderr=subprocess.STDOUT)
        self.address = wait_for("the demo server", lambda: self._started(), timeout=30) if central is None \
            else central.address

    def _started(self):
        if self.process.poll() is not None:
            raise Failure(f"zentavo ended with {self.process.returncode}: {self.log()}")
        found = re.search(r"demo central server on (\S+),", self.log())
        return found.group(1) if found else None

    def log(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def running(self):
        return self.process.poll() is None

    def close(self):
        stop_process(self.process)

    # ---------------------------------------------------------------- windows

    def windows(self):
        """The program's visible top-level windows, the largest (the main window) first."""
        if not self.running():
            raise Failure(f"zentavo ended with {self.process.returncode}: {self.log()[-2000:]}")
        out = self.display.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                   "--name", "", check=False)
        ours = {int(ident) for ident in out.split()}
        found = []
        for ident in out.split():
            info = self.display.run("xwininfo", "-children", "-stats", "-id", ident, check=False)
            values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                                     info, re.M))
            if len(values) < 4:
                continue
            # A native child window of one of the program's windows (Qt gives a widget an X window
            # of its own at times) is part of that window, not a window of its own.
            parent = re.search(r"^\s*Parent window id:\s*(0x[0-9a-fA-F]+)", info, re.M)
            if parent and int(parent.group(1), 16) in ours:
                continue
            name = self.display.xdotool("getwindowname", ident, check=False).rstrip("\n")
            found.append(Window(ident, name, int(values["Absolute upper-left X"]),
                                int(values["Absolute upper-left Y"]), int(values["Width"]), int(values["Height"])))
        found.sort(key=lambda w: -w.width * w.height)
        return found

    def main_window(self):
        return wait_for("the main window", lambda: (self.windows() or [None])[0])

    def dialogs(self):
        """Top-level windows other than the main window (message boxes, modal windows)."""
        return self.windows()[1:]

    def wait_dialog(self, pattern, timeout=15):
        regex = re.compile(pattern)
        return wait_for(f"a window named /{pattern}/",
                        lambda: next((w for w in self.dialogs() if regex.search(w.name)), None), timeout)

    # ---------------------------------------------------------------- the house, the files

    def banca(self, *command):
        """A house command of `zentavo-banca` on the server's store."""
        return self.central.banca(*command)

    def query(self, sql, *values):
        """The rows of `sql` on the server's sales database (`?` marks a value)."""
        return self.central.query(sql, *values)

    def journal_command(self):
        """The command line that prints the day's desk journal."""
        return [str(self.executable), *self.options, "--journal"]

    def printed_pdfs(self):
        return sorted(self.printer_folder.glob("*.pdf")) if self.printer_folder.exists() else []


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, text=True,
                          check=True, timeout=30).stdout


def today_in(zone="America/Caracas"):
    """The date on the terminal's clock (the tests pin its time zone)."""
    return subprocess.run(["date", "+%Y%m%d"], env=dict(os.environ, TZ=zone), capture_output=True,
                          text=True, check=True).stdout.strip()
