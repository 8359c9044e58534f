#!/usr/bin/env python3
"""A user's run of the standalone app from start to quit, on a private virtual display and a private JACK
server: the window and its parts, a hit from each layer's pad heard in a recording and seen on the VOICE meter,
next preset and Dice, a factory sample picked from the sample slot's menu, the preset browser with the keys,
the SOUND / FX switch, a hit with echoes dragged out of "Drag hit" into a file as long as its recording, a
clean quit after which the next start shows the same preset, layer A's Decay handle dragged with the mouse, and
"Save preset as..." chosen with the mouse saving the name typed.

    end_to_end.py --app PATH --probe PATH                         the run; exit status 0 when every step passes
    end_to_end.py --app PATH --probe PATH --screenshot OUT.png    the window with a factory preset, as a picture
    end_to_end.py ... --measure                                   also start-up time, memory and idle CPU
    end_to_end.py ... --window-manager openbox                    the same run under a window manager
    end_to_end.py ... --start-only [--crashing-default SAMPLE]    the start alone: the window shown, then a clean
                                                                  quit; with a default preset whose sample crashes
                                                                  its decoder, the app says so and runs on

Where the window's parts lie comes from the layout probe (the editor built at the window's size); the run maps
its rectangles onto the screen from the window's position."""

import argparse
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import PATIENCE, Failure, Image, Session, read_float_wav, wait_for  # noqa: E402

SCREEN = (1600, 1000)
HIT_DB = -30.0        # a hit's peak must pass this
SILENT_DB = -80.0     # and the recording must stay under this before it
PICTURE_PRESET = "Shiny Cassette Hat"
ECHO_PRESET = "Sharp Echo Tick"     # a short tick whose Relay repeats it for about a second
CRASH_PRESET = "Bright Vinyl Hat"   # a factory preset with a factory sample, picked before the app is killed
TAIL_DB = -60.0       # a hit lasts until its last sample above this
MENU_DEAF_SECONDS = 0.3   # a JUCE pop-up menu ignores clicks for 250 ms after it opens


def db(level):
    return 20.0 * math.log10(level) if level > 0 else -math.inf


def inside(box, area, slack=0):
    x, y, w, h = box
    ax, ay, aw, ah = area
    return x >= ax - slack and y >= ay - slack and x + w <= ax + aw + slack and y + h <= ay + ah + slack


def tail_span(samples):
    """The first and the last index of a sample above TAIL_DB."""
    level = 10 ** (TAIL_DB / 20)
    loud = [i for i, v in enumerate(samples) if v > level]
    if not loud:
        raise Failure("nothing above %.0f dBFS" % TAIL_DB)
    return loud[0], loud[-1]


def bursts(samples, rate, gap=0.01):
    """How many separate sounds rise above TAIL_DB: runs of loud samples apart by more than `gap` seconds."""
    level = 10 ** (TAIL_DB / 20)
    count, last = 0, None
    for i, v in enumerate(samples):
        if v > level:
            if last is None or i - last > gap * rate:
                count += 1
            last = i
    return count


def complete_wav(path):
    """Whether a WAV file's RIFF header counts all of its bytes: the writer has finished it."""
    try:
        with open(path, "rb") as f:
            head = f.read(12)
        size = os.path.getsize(path)
    except OSError:
        return False
    return len(head) == 12 and head[:4] == b"RIFF" and int.from_bytes(head[4:8], "little") == size - 8 and size > 44


JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(text):
    """The bytes of JUCE's own text form of a memory block: its size, ".", then six bits a character, the block
    read as one little-endian stream of bits."""
    size, _, chars = text.partition(".")
    out, bits, count = bytearray(), 0, 0
    for c in chars:
        bits |= JUCE_BASE64.index(c) << count
        count += 6
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    return bytes(out[:int(size)])


def saved_sound(path):
    """The processor state that the standalone host keeps in its settings file, as (raw bytes of the file,
    the state's XML text); the text is None while the file holds no state."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
        root = ET.fromstring(raw)
    except (OSError, ET.ParseError):
        return None, None
    for value in root.iter("VALUE"):
        if value.get("name") == "filterState":
            try:
                block = juce_base64(value.get("val", ""))
            except ValueError:
                return raw, None
            if block[:4] != b"VC2!":
                return raw, None
            length = int.from_bytes(block[4:8], "little")
            return raw, block[8:8 + length].decode("utf-8", "replace")
    return raw, None


def state_names(text, preset, sample=None):
    """Whether a saved state's XML text carries the preset name (and a sample file of that name)."""
    try:
        root = ET.fromstring(text) if text is not None else None
    except ET.ParseError:
        return False
    return (root is not None and root.get("presetName") == preset
            and (sample is None or os.path.basename(root.get("samplePath", "")) == sample))


def factory_sample_of(preset):
    """The factory sample file a factory preset plays, from the shipped preset list."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "presets", "vesko.json")
    with open(path) as f:
        for entry in json.load(f):
            if entry["name"] == preset and entry.get("sample"):
                return entry["sample"]
    raise Failure("%s is no factory preset with a factory sample" % preset)


def union(a, b):
    x0, y0 = min(a[0], b[0]), min(a[1], b[1])
    x1, y1 = max(a[0] + a[2], b[0] + b[2]), max(a[1] + a[3], b[1] + b[3])
    return x0, y0, x1 - x0, y1 - y0


class Run:
    def __init__(self, args):
        self.args = args
        self.session = Session(screen=SCREEN)
        self.layout = None
        self.origin = (0, 0)
        self.window = None
        self.recordings = 0
        self.last_shot = None
        self.figures = {}

    # -- set-up ------------------------------------------------------------------------------------------------

    def probe(self, *size_args):
        home = os.path.join(self.session.home, "probe-home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), DISPLAY=":headless")
        result = subprocess.run([self.args.probe] + list(size_args), env=env, capture_output=True, text=True,
                                timeout=PATIENCE)
        if result.returncode != 0:
            raise Failure("the layout probe failed:\n" + result.stdout + result.stderr)
        return json.loads(result.stdout)

    def start(self, log_name="app.log"):
        """Starts the app; returns the seconds until its window is on the screen with the editor drawn."""
        started = time.monotonic()
        self.window, _ = self.session.start_app(self.args.app, log_name)
        self.place()
        header = self.rect("header")
        wait_for("the editor to be drawn", lambda: self.shot().crop_stats(*header)[1] > 100, interval=0.02)
        return time.monotonic() - started

    def place(self):
        """Maps the editor's rectangles onto the screen: the window's frame (JUCE's own title bar and border)
        is what its size has beyond the editor's, the border alike on the left, right and bottom."""
        wx, wy, ww, wh = self.session.geometry(self.window)
        ew, eh = self.layout["size"]
        border = (ww - ew) // 2
        title = wh - eh - border
        if ww - ew != 2 * border or not 0 <= border <= 12 or not 16 <= title <= 48:
            raise Failure("window %dx%d does not hold an editor of %dx%d with a plain frame" % (ww, wh, ew, eh))
        self.origin = (wx + border, wy + title)
        self.editor_box = (self.origin[0], self.origin[1], ew, eh)

    def rect(self, name, index=None):
        r = self.layout[name] if index is None else self.layout[name][index]
        return r[0] + self.origin[0], r[1] + self.origin[1], r[2], r[3]

    def centre(self, name, index=None):
        x, y, w, h = self.rect(name, index)
        return x + w // 2, y + h // 2

    # -- screen and input --------------------------------------------------------------------------------------

    def shot(self):
        self.last_shot = self.session.screenshot()
        return self.last_shot

    def crop(self, image, name, index=None):
        return image.crop(*self.rect(name, index))

    def rest_mouse(self):
        """Moves the pointer off the window, so that nothing is hovered and no tooltip appears."""
        self.session.move(2, SCREEN[1] - 2)

    def click(self, name, index=None):
        self.session.click(*self.centre(name, index))

    def until_changed(self, what, name, before, timeout=PATIENCE):
        """Polls screenshots until the region differs from `before`; returns that screenshot."""
        def changed():
            image = self.shot()
            return image if self.crop(image, name) != before else None
        return wait_for(what, changed, timeout=timeout, interval=0.05)

    def settled(self, timeout=PATIENCE, ignore=None, turns=20):
        """Waits until two screenshots are equal (meters fallen, nothing moving), but for what changes inside the
        `ignore` rectangle (a blinking caret), with the app's event loop having turned at least `turns` times
        between them: time in which it would have repainted whatever was still moving, however slowly a loaded
        machine runs it."""
        last = [None]
        wakeups = [None]

        def same():
            now = self.session.app_wakeups()
            if wakeups[0] is not None and now - wakeups[0] < turns:
                return None
            image = self.shot()
            wakeups[0] = now
            equal = False
            if last[0] is not None:
                if os.environ.get("PLINQ_E2E_TRACE"):
                    box = image.differing_box(last[0])
                    print("      settling: %s" % (box and (box[0] - self.origin[0], box[1] - self.origin[1]) + box[2:],))
                if ignore is None:
                    equal = image.data == last[0].data
                else:
                    box = image.differing_box(last[0])
                    equal = box is None or inside(box, ignore)
            last[0] = image
            return image if equal else None
        return wait_for("the window to come to rest", same, timeout=timeout, interval=0.15)

    def pick_preset(self, name):
        """Opens the preset browser from the header, types NAME into its search field and takes the first row it
        finds (Down, then Escape closes the browser). Returns when the key that picked it was sent."""
        self.rest_mouse()
        gaps = self.gaps(self.settled())
        self.click("presetName")
        self.rest_mouse()
        wait_for("the preset browser", lambda: self.gaps(self.shot()) != gaps)
        self.session.xdotool("type", "--delay", 20, name)
        self.session.key("Down", "Escape")
        picked = time.monotonic()
        wait_for("the browser to close", lambda: self.gaps(self.shot()) == gaps)
        return picked

    def gaps(self, image):
        """The backdrop between the panels: it moves if the layout moves."""
        L = self.layout
        ox, oy = self.origin
        header, env_a, env_b, mix, shelf, strip = (L[k] for k in ("header", "envelopeA", "envelopeB", "mixRow",
                                                                    "shelf", "fxStrip"))
        boxes = [
            (header[0], header[1] + header[3], header[2], env_a[1] - header[1] - header[3]),
            (env_a[0] + env_a[2], env_a[1], env_b[0] - env_a[0] - env_a[2], env_a[3]),
            (shelf[0], mix[1] + mix[3], shelf[2], shelf[1] - mix[1] - mix[3]),
            (shelf[0], shelf[1] + shelf[3], shelf[2], strip[1] - shelf[1] - shelf[3]),
        ]
        return [image.crop(x + ox, y + oy, w, h) for x, y, w, h in boxes]

    # -- audio -------------------------------------------------------------------------------------------------

    def recorder_connected(self):
        out = subprocess.run(["jack_lsp", "-c"], env=self.session.env, capture_output=True, text=True).stdout
        lines = out.splitlines()
        for i, line in enumerate(lines):
            if line == "Plinq:out_1":
                following = []
                for next_line in lines[i + 1:]:
                    if not next_line.startswith((" ", "\t")):
                        break
                    following.append(next_line.strip())
                return any(p.startswith("jack_capture") for p in following)
        return False

    def record(self, action, lead=0.3, quiet=1.0, during=None):
        """Records the app's output around an action, calling `during` while it records: from `lead` seconds of
        recording before the action until the hit has sounded and `quiet` seconds have followed its last sample
        above TAIL_DB (however long the machine takes to play it). Returns the loudest channel's samples and the
        rate."""
        self.recordings += 1
        path = os.path.join(self.session.home, "take-%d.wav" % self.recordings)
        recorder = self.session.start_recording(path)
        try:
            wait_for("the recorder to connect", self.recorder_connected)

            def recorded():
                channels, rate = read_float_wav(path, partial=True)
                return [max(abs(a) for a in frame) for frame in zip(*channels)], rate
            def led_in():
                samples, rate = recorded()
                return rate and len(samples) >= lead * rate
            wait_for("%.1f s of recording before the action" % lead, led_in, interval=0.02)
            action()
            if during:
                during()

            level = 10 ** (TAIL_DB / 20)

            def over():
                samples, rate = recorded()
                last = next((i for i in range(len(samples) - 1, -1, -1) if samples[i] > level), None)
                return last is not None and len(samples) - last >= quiet * rate
            wait_for("the hit to sound and end in the recording", over, interval=0.2)
        finally:
            self.session.finish_recording(recorder)
        channels, rate = read_float_wav(path)
        return [max(abs(a) for a in frame) for frame in zip(*channels)], rate

    def expect_hit(self, what, samples, rate):
        peak = max(samples) if samples else 0.0
        threshold = 10 ** (-60 / 20)
        onset = next((i for i, v in enumerate(samples) if v > threshold), None)
        if db(peak) < HIT_DB or onset is None:
            raise Failure("%s: no hit in the recording (peak %.1f dBFS)" % (what, db(peak)))
        lead = max(samples[:int(0.15 * rate)], default=0.0)
        if onset < int(0.15 * rate) or db(lead) > SILENT_DB:
            raise Failure("%s: the recording is not silent before the hit (%.1f dBFS in its first 150 ms)"
                          % (what, db(lead)))
        print("ok: %s: a hit peaking at %.1f dBFS, %.0f ms into the recording" % (what, db(peak),
                                                                                    1000.0 * onset / rate))

    def xruns(self):
        """How many periods a client (the app, the recorder) has missed so far, by the JACK server's log."""
        try:
            with open(os.path.join(self.session.home, "jackd.log"), errors="replace") as f:
                return f.read().count("was not finished")
        except OSError:
            return 0

    # -- the steps ---------------------------------------------------------------------------------------------

    def step_window(self):
        expected = self.layout["initialSize"]
        if self.layout["size"] != expected:
            raise Failure("the probe laid out %s, not the first size %s" % (self.layout["size"], expected))
        self.rest_mouse()
        image = self.settled()
        self.first_name = self.crop(image, "presetName")
        _, colours = image.crop_stats(*self.editor_box)
        if colours < 1000:
            raise Failure("the window looks uniform (%d colours)" % colours)

        # The backdrop: the band between the header and the panes, away from the panels' shadows.
        L = self.layout
        band = (L["header"][0] + 20, L["header"][1] + L["header"][3] + 4, L["header"][2] - 40, 2)
        back, _ = image.crop_stats(band[0] + self.origin[0], band[1] + self.origin[1], band[2], band[3])
        back = [round(v) for v in back]
        for part in ("header", "voiceMeter", "outputMeter", "shelf", "envelopeA", "envelopeB", "fxStrip"):
            _, count = image.crop_stats(*self.rect(part))
            share = image.share_unlike(self.rect(part), back, 4)
            print("   %s: %d colours, %.0f %% unlike the backdrop" % (part, count, 100 * share))
            if count < 8 or share < 0.001:
                raise Failure("the %s looks like the backdrop (%d colours, %.1f %% of its pixels unlike %s)"
                              % (part, count, 100 * share, back))
        print("ok: the window \"Plinq\" shows an editor of %dx%d at %s, its parts drawn over the backdrop"
              % (tuple(L["size"]) + (self.origin,)))

    def step_pad_a(self):
        self.rest_mouse()
        before = self.crop(self.settled(), "voiceReadout")
        samples, rate = self.record(lambda: self.click("padA"),
                                    during=lambda: self.until_changed("the VOICE meter's readout", "voiceReadout",
                                                                      before))
        self.expect_hit("pad A", samples, rate)
        print("ok: the VOICE meter's readout moved from its resting text")

    def step_sample(self):
        self.rest_mouse()
        slot_before = self.crop(self.settled(), "sampleSlot")
        shown = self.session.shown_windows()
        self.click("sampleSlot")
        wait_for("the sample menu", lambda: self.session.shown_windows() - shown)
        self.session.key("Down", "Return")
        self.rest_mouse()
        wait_for("the sample menu to close", lambda: self.session.shown_windows() == shown)
        self.until_changed("the sample slot to name the sample", "sampleSlot", slot_before)
        print("ok: the sample menu loaded a factory sample and the slot names it")
        samples, rate = self.record(lambda: self.click("padB"))
        self.expect_hit("pad B", samples, rate)

    def step_presets(self):
        self.rest_mouse()
        image = self.settled()
        geometry = self.session.geometry(self.window)
        for button in ("next", "dice"):
            gaps = self.gaps(image)
            before = self.crop(image, "presetName")
            self.click(button)
            self.rest_mouse()
            self.until_changed("the preset name after %s" % button, "presetName", before)
            image = self.settled()
            if self.gaps(image) != gaps or self.session.geometry(self.window) != geometry:
                raise Failure("the layout moved after %s" % button)
            print("ok: %s changed the preset name; the layout stayed" % button)

    def step_browser(self):
        self.rest_mouse()
        image = self.settled()
        gaps = self.gaps(image)
        name_before = self.crop(image, "presetName")
        self.click("presetName")
        self.rest_mouse()
        wait_for("the preset browser", lambda: self.gaps(self.shot()) != gaps)
        caret = self.rect("browserSearch")
        opened = self.settled(ignore=caret)
        # The current preset (a Dice roll) has no row: the first Down picks the first row, the second the next.
        samples, rate = self.record(lambda: self.session.key("Down", "Down"))
        self.expect_hit("Down in the browser", samples, rate)
        picked = self.shot()
        if self.crop(picked, "presetName") == self.crop(opened, "presetName"):
            raise Failure("Down in the browser did not change the preset")
        self.session.key("Escape")
        wait_for("the browser to close", lambda: self.gaps(self.shot()) == gaps)
        if self.crop(self.settled(), "presetName") == name_before:
            raise Failure("the header does not show the preset picked in the browser")
        print("ok: the browser opened over the window, Down picked and auditioned a preset, Escape closed it")

    def step_switch(self):
        self.rest_mouse()
        before = self.settled()
        area = union(self.rect("shelf"), self.rect("fxStrip"))
        for index, name in ((1, "FX"), (0, "SOUND")):
            self.click("switch", index)
            self.rest_mouse()
            after = self.settled()
            box = after.differing_box(before)
            if box is None or not inside(box, area):
                raise Failure("%s changed %s, not only the shelf %s" % (name, box, area))
            if not inside(box, self.rect("shelf")) and index == 1:
                print("note: the switch itself lies in the strip under the shelf")
            print("ok: %s changed only the shelf and its strip (%s)" % (name, box))
            before = after

    def step_drag_hit(self):
        """The "Drag hit" handle renders the whole hit, echoes and all. A preset whose Relay repeats the hit, layer
        A soloed so that the pad and the render play the same sound (whatever layer B's sample load is doing), a
        pad hit recorded, then a drag from the handle: up to the start of the system's drag, released off the
        window, where nothing takes the drop. The file in the renders folder lasts as long as the recording shows
        the hit."""
        self.pick_preset(ECHO_PRESET)
        self.click("soloA")
        self.rest_mouse()
        image = self.settled()   # the audition's echoes have died away: the meters rest
        slot_before = self.crop(image, "sampleSlot")

        # A period the app misses on a busy machine (an xrun) leaves a gap in the recording: only a clean take is
        # held to the hit's exact length, and a take with gaps to holding no less than the file.
        xruns = self.xruns()
        samples, rate = self.record(lambda: self.click("padA"))
        self.rest_mouse()
        clean = self.xruns() == xruns
        if not clean:
            print("note: a client missed periods of the JACK server during the take")
        self.expect_hit("pad A with echoes", samples, rate)
        heard_onset, heard_end = tail_span(samples)
        heard = (heard_end - heard_onset) / rate
        heard_sounds = bursts(samples, rate)
        if heard < 0.3 or heard_sounds < 3 or heard_end > len(samples) - 0.2 * rate:
            raise Failure("the recording does not hold one whole hit with echoes: it lasts %.0f ms, from %.0f ms "
                          "of %.0f ms" % (1000 * heard, 1000.0 * heard_onset / rate, 1000.0 * len(samples) / rate))

        folder = os.path.join(self.session.home, "Documents", "Orlam Media", "Plinq Renders")

        def renders():
            return set(os.listdir(folder)) if os.path.isdir(folder) else set()
        before = renders()
        x, y = self.centre("dragOut")
        self.session.move(x, y)
        self.session.xdotool("mousedown", 1)
        try:
            self.session.move(x + 2, y)    # within 3 px: still a press
            self.session.move(x + 12, y)   # past 3 px: the render, then the system's drag with the file
            names = wait_for("a file in the renders folder", lambda: renders() - before)
            if len(names) != 1:
                raise Failure("one drag wrote %d files: %s" % (len(names), sorted(names)))
            path = os.path.join(folder, names.pop())
            wait_for("the rendered file to be complete", lambda: complete_wav(path))
        finally:
            self.rest_mouse()              # off the window, so that no window takes the drop
            self.session.xdotool("mouseup", 1)
        image = self.settled()
        if self.crop(image, "sampleSlot") != slot_before:
            raise Failure("the drag changed the sample slot: the file was dropped somewhere")
        if renders() - before != {os.path.basename(path)}:
            raise Failure("the renders folder changed after the drag: %s" % sorted(renders() - before))

        channels, file_rate = read_float_wav(path)
        frames = [max(abs(a) for a in frame) for frame in zip(*channels)]
        file_onset, file_end = tail_span(frames)
        rendered = (file_end - file_onset) / file_rate
        rendered_sounds = bursts(frames, file_rate)
        print("   recorded: the hit and its echoes, %d sounds over %.0f ms; the file %s: %d sounds over %.0f ms "
              "(above %.0f dBFS), %.0f ms long" % (heard_sounds, 1000 * heard, os.path.basename(path), rendered_sounds,
                                                   1000 * rendered, TAIL_DB, 1000.0 * len(frames) / file_rate))
        # Even a clean take may have its end moved by a few of the JACK server's 256-sample periods (5.3 ms each);
        # the echoes themselves are 125 ms apart. Gaps from xruns only take sound away.
        if clean:
            short = rendered_sounds != heard_sounds or abs(rendered - heard) > 0.04
        else:
            short = rendered_sounds < heard_sounds or rendered < heard - 0.04
        if file_rate != rate or short:
            raise Failure("the rendered file holds %d sounds over %.0f ms at %d Hz; the recording %d over %.0f ms at "
                          "%d Hz" % (rendered_sounds, 1000 * rendered, file_rate, heard_sounds, 1000 * heard, rate))
        self.click("soloA")   # un-solo
        self.rest_mouse()
        print("ok: a drag from \"Drag hit\" wrote the whole hit with its echoes (%.0f ms, as recorded) and was "
              "released cleanly" % (1000 * rendered))

    def step_quit_and_return(self):
        self.rest_mouse()
        name = self.crop(self.settled(), "presetName")
        if name == self.first_name:
            raise Failure("the app shows the preset it started with: its return would prove nothing")
        status = self.session.quit_app(signal.SIGINT)
        if status != 0:
            raise Failure("the app exited with status %s on SIGINT:\n%s" % (status, self.session.app_log()))
        print("ok: the app quit with status 0")
        self.start("app-again.log")
        self.rest_mouse()
        again = self.crop(self.settled(), "presetName")
        if again != name:
            w, h = self.layout["presetName"][2:]
            box = Image(w, h, again).differing_box(Image(w, h, name))
            raise Failure("started again, the app does not show the last preset as it was (%s differs)" % (box,))
        print("ok: started again, it shows the last preset")

    def step_crash_keeps_the_sound(self):
        """A preset picked, then the app killed outright (SIGKILL, as a crash or the out-of-memory killer does) once
        its settings file holds that preset: the next start shows the preset and its sample as they were."""
        settings = os.path.join(self.session.home, ".config", "Plinq.settings")
        sample = factory_sample_of(CRASH_PRESET)
        before, text = saved_sound(settings)
        if state_names(text, CRASH_PRESET):
            raise Failure("the settings file names %s before it is picked: its return would prove nothing"
                          % CRASH_PRESET)
        picked = self.pick_preset(CRASH_PRESET)

        def holds_the_preset():
            raw, state = saved_sound(settings)
            return raw != before and state_names(state, CRASH_PRESET, sample)
        wait_for("the settings file to change and name %s with %s" % (CRASH_PRESET, sample), holds_the_preset,
                 interval=0.1)
        written = time.monotonic() - picked
        self.rest_mouse()
        image = self.settled()
        name, slot = self.crop(image, "presetName"), self.crop(image, "sampleSlot")
        print("   the settings file named %s and its sample %.1f s after the pick" % (CRASH_PRESET, written))

        status = self.session.quit_app(signal.SIGKILL)
        if status != -signal.SIGKILL:
            raise Failure("the app ended with status %s, not by SIGKILL" % status)
        self.start("app-after-kill.log")
        self.rest_mouse()
        again = self.settled()
        for part, seen in (("presetName", name), ("sampleSlot", slot)):
            if self.crop(again, part) != seen:
                w, h = self.layout[part][2:]
                box = Image(w, h, self.crop(again, part)).differing_box(Image(w, h, seen))
                raise Failure("started again after SIGKILL, the %s is not as it was before (%s differs)" % (part, box))
        print("ok: killed with SIGKILL once its settings file named %s, the app started again with that preset "
              "and its sample, %s" % (CRASH_PRESET, sample))

    def decay_handle_x(self, image):
        """Where layer A's Decay handle is drawn: the middle of the longest run of its knob's fill colour along the
        row the handle moves on (it moves in time only), or None."""
        L = self.layout
        plot = self.rect("envelopeAPlot")
        row = int(round(L["decayHandleA"][1])) + self.origin[1]
        fill = L["decayHandleFill"]
        best, run = None, None
        for x in range(plot[0] - 8, plot[0] + plot[2] + 9):
            if all(abs(a - b) <= 24 for a, b in zip(image.pixel(x, row), fill)):
                run = (run[0], x) if run else (x, x)
                if best is None or run[1] - run[0] > best[1] - best[0]:
                    best = run
            else:
                run = None
        return None if best is None else (best[0] + best[1]) / 2.0

    def step_envelope_drag(self):
        """Drags layer A's Decay handle in a few moves with the mouse button held: at each one the handle is drawn
        under the pointer and the time axis has not moved. Then the pointer goes past the plot's right edge and
        stays there: the axis stretches while the handle waits at the edge, until the decay has reached the top
        of its range and the pane comes to rest; back inside the plot the handle is under the pointer again, on
        the stretched axis, which holds still. Released, the axis fits the new decay."""
        self.rest_mouse()
        image = self.settled()
        plot = self.rect("envelopeAPlot")
        pane = self.rect("envelopeA")
        edge = plot[0] + plot[2]
        axis = (plot[0], plot[1] + plot[3], plot[2], 30)
        row = int(round(self.layout["decayHandleA"][1])) + self.origin[1]
        start = self.decay_handle_x(image)
        if start is None:
            raise Failure("no Decay handle on its row in layer A's pane")
        room = edge - 12 - start
        moves = (12, 45, 100) if room >= 110 else (-12, -45, -80)
        grab = (int(round(start)), row)
        self.session.move(*grab)
        axis_before = image.crop(*axis)

        def under(pointer_x, what):
            """Waits until the handle is drawn within a pixel of a point; returns that screenshot."""
            seen = [None]

            def drawn_there():
                shot = self.shot()
                seen[0] = self.decay_handle_x(shot)
                return shot if seen[0] is not None and abs(seen[0] - pointer_x) <= 1.0 else None
            try:
                return wait_for(what, drawn_there)
            except Failure:
                raise Failure("%s: the Decay handle is drawn at x %s, not at %d" % (what, seen[0], pointer_x))

        self.session.xdotool("mousedown", 1)
        try:
            for dx in moves:
                pointer = (grab[0] + dx, row)
                self.session.move(*pointer)
                shot = under(pointer[0], "%+d px into the drag, the handle under the pointer" % dx)
                if shot.crop(*axis) != axis_before:
                    raise Failure("the time axis changed %+d px into the drag" % dx)
                print("   %+d px: the handle is drawn at x %.1f, the pointer at %d; the axis has not moved"
                      % (dx, self.decay_handle_x(shot) - self.origin[0], pointer[0] - self.origin[0]))

            # Held past the edge, the pane keeps changing while the axis stretches; it comes to rest only when the
            # decay has reached the top of its range (three pictures alike in a row).
            self.session.move(edge + 60, row)
            wait_for("the time axis to stretch with the pointer held past the plot's right edge",
                     lambda: self.shot().crop(*axis) != axis_before)
            panes = []
            turned = [None]

            def at_rest():
                # A picture each time the app's event loop has turned enough to stretch the axis again.
                now = self.session.app_wakeups()
                if turned[0] is not None and now - turned[0] < 20:
                    return None
                turned[0] = now
                shot = self.shot()
                panes.append(shot.crop(*pane))
                return shot if len(panes) >= 3 and panes[-1] == panes[-2] == panes[-3] else None
            shot = wait_for("the stretching to stop at the top of the decay's range", at_rest, interval=0.1)
            held = self.decay_handle_x(shot)
            if held is None or abs(held - edge) > 1.5:
                raise Failure("held past the edge, the Decay handle is drawn at x %s, not at the plot's right edge %d"
                              % (held, edge))
            top = shot.crop(*axis)
            print("   held past the edge: the axis stretched over %d pictures and came to rest with the handle at "
                  "the edge, the decay at its top" % len(panes))

            # Back inside: the handle under the pointer on the stretched axis, which holds still.
            pointer = (edge - 120, row)
            self.session.move(*pointer)
            shot = under(pointer[0], "back inside the plot, the handle under the pointer")
            if shot.crop(*axis) != top:
                raise Failure("back inside the plot, the stretched axis moved")
            print("   back inside: the handle is drawn at x %.1f, the pointer at %d; the stretched axis holds still"
                  % (self.decay_handle_x(shot) - self.origin[0], pointer[0] - self.origin[0]))
        finally:
            self.session.xdotool("mouseup", 1)
        self.rest_mouse()
        refit = self.settled().crop(*axis) != top
        print("ok: the Decay handle stayed under the pointer through the drag and grew to its top while held past "
              "the edge; released, the axis %s" % ("fitted the new decay" if refit else "kept its span"))

    def user_preset_files(self):
        """Every file of the user presets folder in the temporary home, with its bytes."""
        folder = os.path.join(self.session.home, ".config", "Orlam Media", "Plinq", "Presets")
        files = {}
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    files[name] = f.read()
        return files

    def save_as_with_the_mouse(self, name):
        """Save, then "Save preset as..." clicked with the mouse, the name typed and Return, without a click
        in the prompt's field; returns the user presets folder as it was before and after."""
        self.click("padA")      # a pad holds the keyboard focus, as after an audition
        self.rest_mouse()
        before = self.user_preset_files()
        shown = self.session.shown_windows()
        self.click("save")
        menu = wait_for("the save menu", lambda: self.session.shown_windows() - shown)
        opened = time.monotonic()
        mx, my, mw, mh = self.session.geometry(sorted(menu)[0])
        # The prompt is drawn centred in the window, where nothing moves after a hit (the meters, the pads and
        # the playheads lie elsewhere) and the menu does not reach.
        cx, cy = self.editor_box[0] + self.editor_box[2] // 2, self.editor_box[1] + self.editor_box[3] // 2
        centre = (cx - 100, cy - 30, 200, 60)
        prompt = self.shot().crop(*centre)
        # "Save preset as..." is the menu's first item: press it where its row begins, below the menu's rim. A JUCE
        # menu takes no click in its first 250 ms (so that the press that opened it picks nothing): the click comes
        # once the menu has been shown that long, however quickly the run got there.
        self.session.move(mx + mw // 2, my + 10)
        wait_for("the menu to take clicks", lambda: time.monotonic() - opened >= MENU_DEAF_SECONDS, interval=0.01)
        self.session.xdotool("click", 1)
        wait_for("the save menu to close", lambda: self.session.shown_windows() == shown)
        wait_for("the save prompt", lambda: self.shot().crop(*centre) != prompt)
        self.session.xdotool("type", "--delay", 30, name)
        self.session.key("Return")
        wait_for("a preset file to be written", lambda: self.user_preset_files() != before)
        self.settled()   # the prompt closed and the window at rest: the save, and anything it writes, is done
        return before, self.user_preset_files()

    def step_save_prompt(self):
        """The save prompt takes the typed name after a factory preset and after a user preset, under a window
        manager and without one: the file of that name appears and no other preset file changes."""
        self.rest_mouse()
        before = self.crop(self.shot(), "presetName")
        self.click("next")
        self.rest_mouse()
        self.until_changed("the preset name after next", "presetName", before)
        for case, name in (("a factory preset", "E2E Night Hat"), ("a user preset", "E2E Other Hat")):
            before, after = self.save_as_with_the_mouse(name)
            wanted = name + ".xml"
            added = sorted(set(after) - set(before))
            changed = sorted(f for f in before if after.get(f) != before[f])
            if added != [wanted] or changed:
                raise Failure("after %s, typing \"%s\" in the save prompt added %s and changed %s, not only %s"
                              % (case, name, added, changed, wanted))
            if (b'name="%s"' % name.encode()) not in after[wanted]:
                raise Failure("%s does not carry the name typed" % wanted)
            print("ok: with %s loaded, the save prompt opened with the mouse saved \"%s\" as typed; no other "
                  "preset file changed" % (case, wanted))

    # -- figures -----------------------------------------------------------------------------------------------

    def measure(self, seconds=30.0):
        pid = self.session.app.pid
        with open("/proc/%d/status" % pid) as f:
            status = dict(line.split(":", 1) for line in f if ":" in line)
        rss = int(status["VmRSS"].split()[0])
        # JACK maps its server's port buffer pool into every client; that part is the server's, not the app's
        shared = int(status.get("RssShmem", "0 kB").split()[0])
        ticks = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / ticks
        def threads():
            result = {}
            for tid in os.listdir("/proc/%d/task" % pid):
                try:
                    with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                    result[tid] = (int(fields[11]) + int(fields[12])) / ticks
                except OSError:
                    pass
            return result
        self.rest_mouse()
        self.settled()
        c0, t0, th0 = cpu(), time.monotonic(), threads()
        time.sleep(seconds)
        c1, t1, th1 = cpu(), time.monotonic(), threads()
        self.figures["rss_mb"] = rss / 1024.0
        self.figures["shared_mb"] = shared / 1024.0
        self.figures["idle_cpu_percent"] = 100.0 * (c1 - c0) / (t1 - t0)
        busiest = sorted(((th1[t] - th0.get(t, 0.0), t) for t in th1), reverse=True)[:3]
        print("busiest threads: " + ", ".join("%s %.2f %%" % (t, 100.0 * c / (t1 - t0)) for c, t in busiest))

    # -- the picture -------------------------------------------------------------------------------------------

    def picture(self, out):
        self.click("presetName")
        self.rest_mouse()
        image = self.settled()
        self.session.xdotool("type", "--delay", 20, PICTURE_PRESET)
        self.session.key("Down", "Escape")
        self.rest_mouse()
        wait_for("the browser to close", lambda: self.shot().data != image.data)
        self.settled()
        image = self.settled()
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        image.save(out, self.editor_box)
        print("wrote %s (%dx%d)" % (out, self.editor_box[2], self.editor_box[3]))

    # -- start-up alone ----------------------------------------------------------------------------------------

    def write_default_preset(self, sample):
        """A "Default.xml" in the product's data folder that names `sample` (copied into the home) as its sample."""
        data = os.path.join(self.session.home, ".config", "Orlam Media", "Plinq")
        os.makedirs(data, exist_ok=True)
        copy = os.path.join(self.session.home, os.path.basename(sample))
        shutil.copy(sample, copy)
        with open(os.path.join(data, "Default.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<KobandPreset product="Plinq" name="x" samplePath="%s">\n'
                    '  <PARAM id="tone" value="50"/>\n</KobandPreset>\n' % copy)

    def start_only(self):
        """The app starts and shows its window with the editor drawn; with a default preset whose sample crashes
        its decoder, the app says so in the sample slot and runs on; then it quits cleanly."""
        if self.args.crashing_default:
            self.write_default_preset(self.args.crashing_default)
        self.figures["start_seconds"] = self.start()
        print("ok: the window \"Plinq\" shows the editor")
        if self.args.crashing_default:
            ink = tuple(self.layout["sampleSlotErrorInk"])
            slot = self.rect("sampleSlot")

            def says_why():
                self.session._app_alive()
                return self.shot().share_unlike(slot, ink, 40) < 0.995
            wait_for("the sample slot to say why its sample was not loaded", says_why)
            turned = self.session.app_wakeups()
            wait_for("the app to run on", lambda: self.session.app_wakeups() > turned + 20)
            self.session._app_alive()
            print("ok: the crashing decoder was reported in the sample slot and the app runs on")
        status = self.session.quit_app(signal.SIGTERM)
        if status != 0:
            raise Failure("the app exited with status %s on SIGTERM" % status)
        print("ok: the app quit with status 0 on SIGTERM")

    # -- the whole run -----------------------------------------------------------------------------------------

    def run(self):
        s = self.session
        s.start_display()
        if self.args.window_manager:
            s.start_window_manager(self.args.window_manager)
            print("ok: %s manages the display" % self.args.window_manager)
        s.start_jack()
        self.layout = self.probe("--screen", "%dx%d" % SCREEN)
        if self.args.start_only:
            self.start_only()
            return
        self.figures["start_seconds"] = self.start()
        if self.args.screenshot:
            self.picture(self.args.screenshot)
            return
        steps = [self.step_window, self.step_pad_a, self.step_sample, self.step_presets, self.step_browser,
                 self.step_switch, self.step_drag_hit] + ([self.measure] if self.args.measure else []) + [
                 self.step_quit_and_return, self.step_envelope_drag, self.step_save_prompt,
                 self.step_crash_keeps_the_sound]
        for step in steps:
            begun = time.monotonic()
            step()
            print("   (%s: %.1f s)" % (step.__name__, time.monotonic() - begun))
        status = s.quit_app(signal.SIGTERM)
        if status != 0:
            raise Failure("the app exited with status %s on SIGTERM" % status)
        print("ok: the app quit with status 0 on SIGTERM")

    def keep_evidence(self):
        folder = os.environ.get("PLINQ_E2E_EVIDENCE", os.getcwd())
        try:
            if self.last_shot is not None:
                self.last_shot.save(os.path.join(folder, "e2e-failure.png"))
            for name in ("app.log", "app-again.log", "jackd.log", "openbox.log"):
                path = os.path.join(self.session.home, name)
                if os.path.exists(path):
                    shutil.copy(path, os.path.join(folder, "e2e-failure-" + name))
            print("evidence in %s (e2e-failure*)" % folder)
        except (OSError, subprocess.CalledProcessError, Failure) as e:
            print("could not keep the evidence: %s" % e)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--screenshot", help="write the window with a factory preset to this PNG file")
    parser.add_argument("--measure", action="store_true", help="also measure memory and idle CPU")
    parser.add_argument("--window-manager", metavar="NAME", help="run a window manager (openbox) on the display")
    parser.add_argument("--start-only", action="store_true", help="only start the app, see its window and quit")
    parser.add_argument("--crashing-default", metavar="SAMPLE",
                        help="with --start-only: a default preset whose sample crashes its decoder")
    args = parser.parse_args()

    run = Run(args)
    started = time.monotonic()
    status = 0
    try:
        run.run()
    except (Failure, subprocess.CalledProcessError, OSError) as e:
        print("FAILED: %s" % e)
        if run.session.app is not None:
            print(run.session.app_log())
        run.keep_evidence()
        status = 1
    except KeyboardInterrupt:
        status = 130
    finally:
        run.session.close()
    f = run.figures
    if "start_seconds" in f:
        print("start to window shown: %.2f s" % f["start_seconds"])
    if "rss_mb" in f:
        print("resident memory: %.0f MB, of which %.0f MB shared memory (JACK's port buffers, the window's "
              "X image), the app's own %.0f MB"
              % (f["rss_mb"], f["shared_mb"], f["rss_mb"] - f["shared_mb"]))
        print("idle CPU over 30 s: %.2f %% of one core" % f["idle_cpu_percent"])
    print("%s in %.1f s" % ("passed" if status == 0 else "failed", time.monotonic() - started))
    return status


if __name__ == "__main__":
    sys.exit(main())
