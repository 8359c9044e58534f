"""The pieces of a scripted user run of the standalone app: a private virtual display, a private JACK server
with the dummy driver, a temporary HOME whose host settings select JACK, the app itself, screenshots, clicks
and keys through xdotool, and recordings of the app's output.

Every process started here is remembered by its process id and ended by that id when the session closes,
also when a step fails or the run is interrupted."""

import ctypes
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

ATOMS = ("WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE _NET_WM_WINDOW_TYPE "
         "_NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE _NET_WM_STATE_HIDDEN "
         "_NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS _NET_FRAME_EXTENTS _NET_WORKAREA").split()

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="Auto-connect ON" audioInputDeviceName="Auto-connect ON"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
"""


def _end_with_parent():
    """In a child before it runs: the kernel ends it when the run itself is killed (a timeout's SIGKILL)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)   # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _interrupted(signum, frame):
    raise KeyboardInterrupt


class Failure(Exception):
    pass


# How long a wait may take before it counts as failed. A loaded machine can take many seconds where a quiet one
# takes a fraction of one; a wait ends as soon as its condition holds, so a passing run never waits this long.
PATIENCE = 60.0


def wait_for(what, condition, timeout=PATIENCE, interval=0.05):
    """Polls condition() until it returns something true, and returns that; raises Failure after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Session:
    def __init__(self, screen=(1600, 1000), home=None):
        self.screen = screen
        self.pids = []          # every process started, ended in reverse order by its id
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="plinq-e2e-")
        self.env = dict(os.environ)
        self.display = None
        self.window_manager = None
        self.jack_name = "plinq-e2e-%d" % os.getpid()
        self.app = None
        signal.signal(signal.SIGTERM, _interrupted)   # a terminated run still ends what it started

    # -- processes ---------------------------------------------------------------------------------------------

    def spawn(self, args, log_name, env=None):
        log = open(os.path.join(self.home, log_name), "wb")
        process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, env=env or self.env,
                                   start_new_session=True, preexec_fn=_end_with_parent)
        log.close()
        self.pids.append(process.pid)
        return process

    def end(self, process, sig=signal.SIGTERM, timeout=PATIENCE):
        """Ends one process by its id and reaps it (killing it if it has not ended within the timeout); returns
        its exit status."""
        if process.poll() is None:
            try:
                os.kill(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
        if process.pid in self.pids:
            self.pids.remove(process.pid)
        return process.returncode

    def close(self):
        # A JACK server killed before it has unregistered keeps its slot in the machine's shared registry of
        # servers, and once the registry is full no server can start: each process gets the shared patience to
        # end on SIGTERM (a loaded machine can take seconds) before it is killed.
        for pid in reversed(self.pids):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    break
                if self._reaped(pid):
                    break
        self.pids = []
        if self.own_home and not os.environ.get("PLINQ_E2E_KEEP"):
            shutil.rmtree(self.home, ignore_errors=True)

    @staticmethod
    def _reaped(pid, timeout=PATIENCE):
        """Waits until a child process has ended and reaps it; False if it still runs after the timeout."""
        def ended():
            try:
                return os.waitpid(pid, os.WNOHANG)[0] == pid
            except ChildProcessError:
                return True
        try:
            wait_for("process %d to end" % pid, ended, timeout=timeout)
            return True
        except Failure:
            return False

    # -- display and audio -------------------------------------------------------------------------------------

    def start_display(self, first=300):
        """Starts Xvfb on the first free display number from `first` up; low numbers stay free for a desktop
        and for headless programs, which JUCE points at ":0.0" when DISPLAY is unset."""
        for number in range(first, first + 200):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            read_end, write_end = os.pipe()
            log = open(os.path.join(self.home, "xvfb.log"), "ab")
            process = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                                        "%dx%dx24" % self.screen, "-noreset", "-nolisten", "tcp"],
                                       pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True, preexec_fn=_end_with_parent)
            log.close()
            self.pids.append(process.pid)
            os.close(write_end)
            with os.fdopen(read_end) as pipe:
                answer = pipe.readline().strip()
            if answer:
                break
            self.end(process)   # the number was taken meanwhile: try the next one
        else:
            raise Failure("Xvfb did not start")
        self.display = ":" + answer
        self.env["DISPLAY"] = self.display
        for atom in ATOMS:
            subprocess.run(["xprop", "-root", "-f", atom, "32c", "-set", atom, "0"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_window_manager(self, name="openbox"):
        """Starts a window manager on the display, as every desktop user has one: it reparents the app's window,
        gives it focus on a click and sends focus events in its own order. Returns once it manages the screen."""
        self.window_manager = name
        self.spawn([name], name + ".log")

        def managing():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            return "window id" in out
        wait_for("the window manager " + name, managing)

    def start_jack(self):
        self.env["JACK_DEFAULT_SERVER"] = self.jack_name
        self.env["JACK_NO_AUDIO_RESERVATION"] = "1"
        self.spawn(["jackd", "-n", self.jack_name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"],
                   "jackd.log")
        wait_for("the JACK server", lambda: self.jack_ports() is not None)

    def jack_ports(self):
        result = subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True)
        if result.returncode != 0 or "system:playback_1" not in result.stdout:
            return None
        return result.stdout.split()

    # -- the app -----------------------------------------------------------------------------------------------

    def prepare_home(self):
        config = os.path.join(self.home, ".config")
        os.makedirs(config, exist_ok=True)
        os.makedirs(os.path.join(self.home, "Documents"), exist_ok=True)
        settings = os.path.join(config, "Plinq.settings")
        if not os.path.exists(settings):
            with open(settings, "w") as f:
                f.write(SETTINGS)
        self.env["HOME"] = self.home
        self.env["XDG_CONFIG_HOME"] = config

    def start_app(self, app, log_name="app.log"):
        """Starts the app and returns its window once it is shown at a settled size, with the seconds that took."""
        self.prepare_home()
        self.app_log_name = log_name
        started = time.monotonic()
        self.app = self.spawn([app], log_name)
        last = [None, None]

        def settled():
            # The window is looked up again each time, as a window the toolkit replaced would never settle.
            self._app_alive()
            window = self.find_window()
            if window is None or not self.is_viewable(window):
                last[:] = [None, None]
                return None
            now = self.geometry(window)
            same = (window, now) == tuple(last) and now is not None and now[2] > 200
            last[:] = [window, now]
            return window if same else None

        try:
            window = wait_for("the Plinq window to be shown at a settled size", settled, interval=0.02)
        except Failure as e:
            raise Failure("%s (last seen: %s)" % (e, last))
        return window, time.monotonic() - started

    def shown_windows(self):
        """The ids of the top-level windows that are mapped (the app's window, its menus and pop-ups)."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""],
                             env=self.env, capture_output=True, text=True).stdout
        return set(out.split())

    def is_viewable(self, window):
        out = subprocess.run(["xwininfo", "-id", window], env=self.env, capture_output=True, text=True).stdout
        return "IsViewable" in out

    def _app_alive(self):
        if self.app.poll() is not None:
            raise Failure("the app ended with status %s:\n%s" % (self.app.returncode, self.app_log()))
        return None

    def app_log(self):
        try:
            with open(os.path.join(self.home, getattr(self, "app_log_name", "app.log")), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def find_window(self):
        result = subprocess.run(["xdotool", "search", "--name", "^Plinq$"], env=self.env, capture_output=True,
                                text=True)
        ids = result.stdout.split()
        return ids[0] if ids else None

    def geometry(self, window):
        """(x, y, width, height) of a top-level window on the screen."""
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        except (KeyError, ValueError):
            return None

    def app_wakeups(self):
        """How many times the app's message thread (its main thread) has woken from waiting so far: once for each
        turn of its event loop, a hundred times a second or more while its windows are shown."""
        try:
            with open("/proc/%d/task/%d/status" % (self.app.pid, self.app.pid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        return int(line.split()[1])
        except (OSError, ValueError):
            pass
        self._app_alive()
        raise Failure("cannot read the app's thread status")

    def quit_app(self, sig=signal.SIGINT, timeout=PATIENCE):
        status = self.end(self.app, sig, timeout)
        self.app = None
        return status

    # -- input -------------------------------------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, capture_output=True,
                             text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("X", -1)), int(values.get("Y", -1))

    def move(self, x, y):
        """Moves the pointer and waits until it is there (xdotool's own --sync waits for ever when the pointer
        is there already)."""
        target = (int(x), int(y))
        self.xdotool("mousemove", *target)
        wait_for("the pointer to move", lambda: self.pointer() == target, interval=0.01)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)

    def key(self, *names):
        """Presses keys in turn; the X server delivers them to the app in that order."""
        for name in names:
            self.xdotool("key", name)

    # -- screen ------------------------------------------------------------------------------------------------

    def screenshot(self, path=None):
        """The whole screen (the app's window and any menu or pop-up over it); also saved as PNG when a path
        is given."""
        ppm = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True).stdout
        image = Image.from_ppm(ppm)
        if path:
            image.save(path)
        return image

    # -- audio -------------------------------------------------------------------------------------------------

    def start_recording(self, path):
        """Records the app's two outputs into a 32-bit float WAV file until finish_recording; returns the
        recorder. The file grows as it records (read_float_wav(path, partial=True) reads it meanwhile)."""
        return self.spawn(["jack_capture", "-p", "Plinq:out_1", "-p", "Plinq:out_2", "-f", "wav", "--no-stdin", path],
                          "jack_capture.log")

    def finish_recording(self, recorder, timeout=PATIENCE):
        """Ends a recording (SIGINT, on which the recorder completes its file) and waits for the recorder."""
        try:
            os.kill(recorder.pid, signal.SIGINT)
        except ProcessLookupError:
            pass
        try:
            recorder.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the recorder did not finish")
        if recorder.pid in self.pids:
            self.pids.remove(recorder.pid)
        if recorder.returncode != 0:
            raise Failure("jack_capture failed with status %d" % recorder.returncode)


class Image:
    """An RGB screenshot read through ImageMagick as a binary PPM."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(ppm):
        """Parses a binary PPM (P6, 8 bits per channel)."""
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected screenshot format")
        width, height = int(fields[1]), int(fields[2])
        data = ppm[pos:pos + width * height * 3]
        if len(data) != width * height * 3:
            raise Failure("short screenshot")
        return Image(width, height, data)

    @staticmethod
    def read(path):
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        return Image.from_ppm(ppm)

    def save(self, path, box=None):
        """Writes the image, or the part of it in box (x, y, w, h), as a PNG file."""
        header = b"P6\n%d %d\n255\n" % (self.width, self.height)
        args = ["convert", "ppm:-"]
        if box:
            args += ["-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage"]
        subprocess.run(args + ["png:" + path], input=header + self.data, check=True)

    def crop(self, x, y, w, h):
        """The raw RGB bytes of a rectangle, clipped to the image; equal crops mean equal pixels."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        stride = self.width * 3
        return b"".join(self.data[row * stride + x0 * 3:row * stride + x1 * 3] for row in range(y0, y1))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop_stats(self, x, y, w, h):
        """(mean colour, number of distinct colours) of a rectangle, clipped to the image."""
        data = self.crop(x, y, w, h)
        count = len(data) // 3
        if count == 0:
            return (0, 0, 0), 0
        mean = tuple(sum(data[c::3]) / count for c in range(3))
        seen = {data[i:i + 3] for i in range(0, len(data), 3)}
        return mean, len(seen)

    def share_unlike(self, box, colour, tolerance):
        """The share of a rectangle's pixels that differ from a colour by more than tolerance in a channel."""
        data = self.crop(*box)
        count = len(data) // 3
        if count == 0:
            return 0.0
        lo = [max(0, c - tolerance) for c in colour]
        hi = [min(255, c + tolerance) for c in colour]
        unlike = sum(1 for i in range(0, len(data), 3)
                     if not (lo[0] <= data[i] <= hi[0] and lo[1] <= data[i + 1] <= hi[1] and lo[2] <= data[i + 2] <= hi[2]))
        return unlike / count

    def differing_box(self, other):
        """The bounding box (x, y, w, h) of the pixels that differ between two same-sized images, or None."""
        if (self.width, self.height) != (other.width, other.height):
            raise Failure("screenshots differ in size")
        x0 = y0 = None
        x1 = y1 = -1
        stride = self.width * 3
        for row in range(self.height):
            a = self.data[row * stride:(row + 1) * stride]
            b = other.data[row * stride:(row + 1) * stride]
            if a == b:
                continue
            first = next(i for i in range(0, stride, 3) if a[i:i + 3] != b[i:i + 3]) // 3
            last = next(i for i in range(stride - 3, -1, -3) if a[i:i + 3] != b[i:i + 3]) // 3
            x0 = first if x0 is None else min(x0, first)
            x1 = max(x1, last)
            y0 = row if y0 is None else y0
            y1 = row
        if x0 is None:
            return None
        return x0, y0, x1 - x0 + 1, y1 - y0 + 1


def read_float_wav(path, partial=False):
    """The channels of a 32-bit float (or 16/24/32-bit PCM) WAV file as lists of floats, and its rate. With
    partial, a file still being recorded: its sound data is all the whole frames written so far, whatever its
    header says; ([], 0) while it has no sound data yet."""
    with open(path, "rb") as f:
        data = f.read()
    if partial and len(data) < 12:
        return [], 0
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure(path + " is not a WAV file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag == b"data" and partial:
            frames = data[pos + 8:]
            break
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if partial and (fmt is None or frames is None):
        return [], 0
    if fmt is None or frames is None:
        raise Failure(path + " has no format or no data")
    code, channels, rate, _, align, bits = fmt
    if code == 0xFFFE:
        code = struct.unpack_from("<H", data, data.find(b"fmt ") + 8 + 24)[0]
    count = len(frames) // align
    if code == 3 and bits == 32:
        values = struct.unpack_from("<%df" % (count * channels), frames)
    elif code == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack_from("<%dh" % (count * channels), frames)]
    elif code == 1 and bits == 24:
        values = [int.from_bytes(frames[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, count * channels * 3, 3)]
    else:
        raise Failure("unsupported WAV format %d/%d bits" % (code, bits))
    return [list(values[c::channels]) for c in range(channels)], rate
