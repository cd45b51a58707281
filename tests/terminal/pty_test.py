#!/usr/bin/env python3
"""Runs term_probe under a pseudo-terminal and checks what it writes to the
terminal (alternate screen, colours, code page 437 glyphs, the hand-back on
each way out) and which keys it decodes from real escape sequences.

    pty_test.py PATH-TO-term_probe SCENARIO
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import tempfile
import termios
import time

ENTER = b"\x1b[?1049h"
LEAVE = b"\x1b[?1049l"
WAIT = 10.0  # seconds for anything the probe should do


class Failure(Exception):
    pass


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Probe:
    """term_probe on the slave side of a new pty. With job_control the
    probe runs in its own foreground process group under a waiting parent,
    as a shell runs a job, so that a stop signal really stops it."""

    def __init__(self, probe, env_extra=None, job_control=False):
        handle, self.log_path = tempfile.mkstemp(prefix="term_probe_", suffix=".log")
        os.close(handle)
        env = dict(os.environ)
        for name in ("NO_COLOR", "COLORTERM", "ZEV_BLINK"):
            env.pop(name, None)
        env["TERM"] = "xterm"
        env.update(env_extra or {})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                set_size(0, 25, 80)
                if job_control:
                    child = os.fork()
                    if child != 0:
                        _, status = os.waitpid(child, 0)
                        os._exit(os.waitstatus_to_exitcode(status) & 0xFF)
                    os.setpgid(0, 0)
                    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                    os.tcsetpgrp(0, os.getpid())
                    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                os.execve(probe, [probe, self.log_path], env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.out = bytearray()
        self.status = None
        self.probe_pid = None

    def start(self):
        """Waits until the probe has drawn and waits for a key."""
        self.probe_pid = int(self.wait_log(lambda lines: lines and lines[0].startswith("pid"))[0].split()[1])
        self.wait_output(b"\x1b[6;11H\x1b[?25h", raw=True)  # the cursor placed last

    # -- reading --------------------------------------------------------
    def pump(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if ready:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            self.out += data
            return bool(data)
        return False

    def log_lines(self):
        try:
            with open(self.log_path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait(self, what, condition):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            result = condition()
            if result:
                return result
            self.pump(0.02)
        raise Failure("timed out waiting for %s; output so far: %r" % (what, bytes(self.out[-600:])))

    def wait_log(self, condition):
        return self.wait("the key log", lambda: (lambda lines: lines if condition(lines) else None)(self.log_lines()))

    def wait_output(self, text, start=0, raw=False):
        """Waits for text in the output after offset start; unless raw,
        cursor moves are disregarded (see without_moves)."""
        if raw:
            return self.wait(repr(text), lambda: self.out.find(text, start) + 1)
        return self.wait(repr(text), lambda: text in without_moves(self.out[start:]))

    def keys(self):
        return [line for line in self.log_lines() if not line.startswith("pid")]

    def send_key(self, data, expected):
        """Sends the bytes of one key press and waits until it is logged."""
        before = len(self.keys())
        os.write(self.fd, data)
        lines = self.wait_log(lambda lines: len([l for l in lines if not l.startswith("pid")]) > before)
        got = [l for l in lines if not l.startswith("pid")][before:]
        if got != [expected]:
            raise Failure("%r decoded as %r, expected %r" % (data, got, expected))

    def modes(self):
        return termios.tcgetattr(self.fd)

    def finish(self):
        """Waits for the probe (or its job-control parent) to end."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                while self.pump(0.05):
                    pass
                self.status = status
                return status
            self.pump(0.02)
        raise Failure("the probe did not end")

    def kill(self):
        for pid in (self.probe_pid, self.pid):
            if pid is None:
                continue
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass


def without_moves(out):
    """The output with cursor moves and cursor show/hide taken out, so that
    text and its colour read as one run even when two paints split it."""
    return re.sub(rb"\x1b\[\d+;\d+H|\x1b\[\?25[hl]", b"", bytes(out))


# -- what the terminal shows ----------------------------------------------

# The PC colours by name, and the order the 8 ANSI colours come in.
PC_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "grey"]
ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "grey"]
VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
       (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
       (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def nearest_pc(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))


def xterm_256_rgb(n):
    if n >= 232:
        return (8 + 10 * (n - 232),) * 3
    n -= 16
    levels = [0, 95, 135, 175, 215, 255]
    return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])


class Look:
    """How a cell looks: PC colours (None where none was sent), blink and
    reverse video, and which colour forms the SGR used."""

    def __init__(self):
        self.fg = self.bg = None
        self.blink = self.reverse = self.bold = False
        self.forms = set()

    def key(self):
        return (self.fg, self.bg, self.blink, self.reverse)


def apply_sgr(look, params):
    values = [int(v) if v else 0 for v in params.split(";")] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            look.__init__()
        elif v == 1:
            look.bold = True
        elif v == 5:
            look.blink = True
        elif v == 7:
            look.reverse = True
        elif v in (25, 27, 39, 49):
            look.blink, look.reverse, look.fg, look.bg = (
                {25: False}.get(v, look.blink), {27: False}.get(v, look.reverse),
                {39: None}.get(v, look.fg), {49: None}.get(v, look.bg))
        elif v in (38, 48) and values[i + 1] == 5:
            colour, i = nearest_pc(xterm_256_rgb(values[i + 2])), i + 2
            look.forms.add("256")
            if v == 38:
                look.fg = colour
            else:
                look.bg = colour
        elif v in (38, 48) and values[i + 1] == 2:
            colour, i = nearest_pc(values[i + 2:i + 5]), i + 4
            look.forms.add("rgb")
            if v == 38:
                look.fg = colour
            else:
                look.bg = colour
        elif 30 <= v <= 37 or 90 <= v <= 97:
            look.fg = PC_NAMES.index(ANSI_NAMES[v % 10]) + (8 if v >= 90 else 0)
            look.forms.add("16")
        elif 40 <= v <= 47 or 100 <= v <= 107:
            look.bg = PC_NAMES.index(ANSI_NAMES[v % 10]) + (8 if v >= 100 else 0)
            look.forms.add("16")
        i += 1


def screen_of(out):
    """Plays the output as a terminal would: {(row, col): (char, Look)}."""
    cells, look, row, col = {}, Look(), 0, 0
    text = bytes(out).decode("utf-8", "replace")
    for m in re.finditer(r"\x1b\[([0-9;?]*)([A-Za-z])|\x1b.|([\x00-\x1f])|(.)", text, re.S):
        params, final, control, char = m.groups()
        if final == "H":
            parts = (params or "1;1").split(";")
            row, col = int(parts[0]) - 1, int(parts[1]) - 1
        elif final == "m":
            fresh = Look()
            fresh.__dict__.update(look.__dict__, forms=set(look.forms))
            apply_sgr(fresh, params)
            look = fresh
        elif final == "J":
            cells = {}
        elif char is not None:
            cells[(row, col)] = (char, look)
            col += 1
    return cells


def attribute_cells(p):
    cells = screen_of(p.out)
    return [cells.get((20 + a // 64, 16 + a % 64), ("?", Look()))[1] for a in range(256)]


def expect(condition, message):
    if not condition:
        raise Failure(message)


def check_raw(p):
    iflag, _, _, lflag = p.modes()[:4]
    expect(not (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)), "not in raw mode while running")
    expect(not (iflag & (termios.IXON | termios.ICRNL)), "flow control or CR translation left on")


def check_restored(p, modes_before):
    iflag, oflag, cflag, lflag = p.modes()[:4]
    expect([iflag, oflag, cflag, lflag] == modes_before[:4], "terminal modes not restored")
    last_enter = p.out.rfind(ENTER)
    expect(p.out.rfind(LEAVE) > last_enter, "the alternate screen was not left at the end")
    expect(p.out.rfind(b"\x1b[?25h") > last_enter, "the cursor was not shown again")


def cooked_modes():
    # What a fresh pty starts with, before the probe takes it.
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)


# -- scenarios ------------------------------------------------------------

def scenario_draw(p):
    out = without_moves(p.out)
    expect(out.startswith(ENTER), "does not start on the alternate screen")
    expect(b"TERMINAL PROBE" in out, "text not drawn")
    expect("\u2591".encode() * 3 in out, "light shade (B0h) not drawn as UTF-8")
    expect("\u2554".encode() in out, "double corner (C9h) not drawn as UTF-8")
    expect(b"\x1b[0;93;44m" in out, "yellow on blue (1Eh) not drawn")
    expect(b"\x1b[0;30;47m FIELD " in out, "black on light grey (70h) not drawn")
    expect(b"\x1b[0;91;40;5m" in out, "blinking bright red (8Ch) not drawn")
    expect(b"\x1b[25;80H" in p.out and b"\x1b[0;37;40m#" in out, "bottom-right cell not drawn")
    check_raw(p)
    # Only changed cells are redrawn: a key's echo costs its own cells only.
    mark = len(p.out)
    p.send_key(b"\x1b[A", "4800")
    p.wait_output(b"KEY 4800", mark)
    p.wait_output(b"\x1b[?25h", mark, raw=True)
    expect(b"TERMINAL PROBE" not in p.out[mark:], "unchanged cells were drawn again")
    p.send_key(b"b", "3062")
    p.wait_output(b"\a", mark)


def scenario_keys(p):
    cases = [
        (b"\x1b[A", "4800"),            # xterm Up
        (b"\x1bOP", "3B00"),            # SS3 F1
        (b"\x1b[[A", "3B00"),           # Linux console F1
        (b"\x1b[1;5D", "7300"),         # xterm Ctrl-Left
        (b"\x1b[11^", "5E00"),          # rxvt Ctrl-F1
        (b"\x1b[25~", "5600"),          # rxvt Shift-F3
        (b"\x1b[4~", "4F00"),           # tmux / Linux console End
        (b"\x1b[Z", "0F00"),            # Shift-Tab
        (b"\x1b", "011B"),              # a lone Esc, told apart by the timeout
        (b"\x1bx", "2D00"),             # Alt-X
        ("\u00e9".encode(), "0082"),    # UTF-8 to code page 437
        ("\u2591".encode(), "00B0"),
        (b"\r", "1C0D"),
        (b"\x7f", "0E08"),
        (b"\x13", "1F13"),              # Ctrl-S, Ctrl-Q, Ctrl-C, Ctrl-Z reach the program
        (b"\x11", "1011"),
        (b"\x03", "2E03"),
        (b"\x1a", "2C1A"),
        (b"\x1b[999999;;;;x\x1b[<0;3;4Ma", "1E61"),  # garbage dropped whole
    ]
    for data, expected in cases:
        p.send_key(data, expected)
    # A paste arrives in one burst.
    before = len(p.keys())
    os.write(p.fd, "ab\u00e9\x1b[B".encode())
    p.wait_log(lambda lines: len(lines) - 1 >= before + 4)
    expect(p.keys()[before:] == ["1E61", "3062", "0082", "5000"], "paste decoded as %r" % p.keys()[before:])


def scenario_poll(p):
    mark = len(p.out)
    p.send_key(b"p", "1970")
    p.wait_output(b"POLLING", mark)  # shown by the periodic redraw alone
    for data, expected in ((b"\x1b[A", "P4800"), (b"\x1b", "P011B")):
        before = len(p.keys())
        os.write(p.fd, data)
        p.wait_log(lambda lines: len(lines) - 1 > before)
        expect(p.keys()[before:] == [expected], "%r polled as %r" % (data, p.keys()[before:]))


def scenario_resize(p):
    mark = len(p.out)
    set_size(p.fd, 20, 60)
    p.wait_output(b"Please enlarge it", mark)
    check_raw(p)
    mark = len(p.out)
    set_size(p.fd, 30, 100)
    p.wait_output(b"\x1b[2J", mark)
    p.wait_output(b"TERMINAL PROBE", mark)
    p.wait_output(b"\x1b[6;11H\x1b[?25h", mark, raw=True)
    p.send_key(b"\x1b[B", "5000")


def scenario_small(p):
    def logged_after(before):
        time.sleep(0.4)
        return p.keys()[before:]

    def enlarge_then_expect(expected):
        mark = len(p.out)
        set_size(p.fd, 25, 80)
        p.wait_log(lambda lines: len(lines) - 1 > before)
        settle = time.monotonic() + 0.3
        while time.monotonic() < settle:
            p.pump(0.05)
        shown = without_moves(p.out[mark:])
        expect(p.keys()[before:] == [expected], "held key given as %r" % p.keys()[before:])
        expect(b"TERMINAL PROBE" in shown, "the screen was not drawn again")
        return shown

    # A key typed under the enlarge message waits for the screen to return,
    # and its echo comes after the redrawn screen.
    set_size(p.fd, 24, 80)
    p.wait_output(b"to end the program.")
    before = len(p.keys())
    os.write(p.fd, b"a")
    expect(logged_after(before) == [], "a key was read while the screen could not be seen")
    shown = enlarge_then_expect("1E61")
    expect(shown.find(b"KEY 1E61") > shown.find(b"TERMINAL PROBE"), "the key was echoed before the screen returned")
    # So does a key a polling program would see.
    p.send_key(b"p", "1970")
    mark = len(p.out)
    set_size(p.fd, 25, 79)
    p.wait_output(b"to end the program.", mark)
    before = len(p.keys())
    os.write(p.fd, b"\x1b[A")
    expect(logged_after(before) == [], "a key was polled while the screen could not be seen")
    enlarge_then_expect("P4800")
    p.send_key(b"\x1b[B", "P5000")


def scenario_small_stop(p):
    # Ctrl-C is the way out of a terminal that cannot grow; the keys typed
    # before it never reach the program.
    set_size(p.fd, 24, 80)
    p.wait_output(b"Ctrl-C")
    before = len(p.keys())
    os.write(p.fd, b"ab\x03")
    p.wait_log(lambda lines: "stop" in lines)
    expect(p.keys()[before:] == ["stop"], "keys given out under the enlarge message: %r" % p.keys()[before:])
    status = p.finish()
    expect(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "probe ended with status %r" % status)


def scenario_no_color(p):
    out = without_moves(p.out)
    expect(b"\x1b[0;7m FIELD " in out, "input field not in reverse video")
    expect(b"\x1b[0;3" not in out and b"\x1b[0;9" not in out, "colour sent although NO_COLOR is set")


def scenario_suspend(p):
    mark = len(p.out)
    os.kill(p.probe_pid, signal.SIGTSTP)
    p.wait_output(LEAVE, mark)

    def stopped():
        with open("/proc/%d/stat" % p.probe_pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"

    p.wait("the probe to stop", stopped)
    lflag = p.modes()[3]
    expect(lflag & termios.ICANON and lflag & termios.ECHO, "terminal not cooked while stopped")
    mark = len(p.out)
    os.kill(p.probe_pid, signal.SIGCONT)
    p.wait_output(ENTER, mark)
    p.wait_output(b"TERMINAL PROBE", mark)
    check_raw(p)
    p.send_key(b"\x1bOQ", "3C00")


def scenario_cursor(p):
    def after(mark):
        return bytes(p.out[mark:])

    # Moved: shown at its new place once the echo is painted.
    mark = len(p.out)
    p.send_key(b"c", "2E63")
    p.wait_output(b"\x1b[11;21H\x1b[?25h", mark, raw=True)
    # Hidden: painted without being shown again, also when the screen changes.
    mark = len(p.out)
    p.send_key(b"h", "2368")
    p.wait_output(b"KEY 2368", mark)
    p.send_key(b"a", "1E61")
    p.wait_output(b"KEY 1E61", mark)
    time.sleep(0.2)
    p.pump(0.05)
    expect(b"\x1b[?25l" in after(mark), "the cursor was not hidden")
    expect(b"\x1b[?25h" not in after(mark), "a hidden cursor was shown: %r" % after(mark))
    # A full redraw (after a resize) keeps it hidden.
    mark = len(p.out)
    set_size(p.fd, 30, 100)
    p.wait_output(b"TERMINAL PROBE", mark)
    time.sleep(0.2)
    p.pump(0.05)
    expect(b"\x1b[?25h" not in after(mark), "a redraw showed the hidden cursor")
    # Shown again where the program keeps it.
    mark = len(p.out)
    p.send_key(b"v", "2F76")
    p.wait_output(b"\x1b[11;21H\x1b[?25h", mark, raw=True)


def check_colours(p, form, blink=True):
    """Every attribute byte in its own PC colours, sent in the given form."""
    looks = attribute_cells(p)
    wrong = []
    for a, look in enumerate(looks):
        bg = (a >> 4) & 7 if blink else a >> 4
        want = (a & 15, bg, blink and bool(a & 0x80), False)
        if look.key() != want or look.forms != {form}:
            wrong.append("%02X: %r %r" % (a, look.key(), look.forms))
    expect(not wrong, "attributes drawn wrongly: %s" % wrong[:6])


def scenario_colours_16(p):
    check_colours(p, "16")


def scenario_colours_256(p):
    check_colours(p, "256")


def scenario_colours_true(p):
    check_colours(p, "rgb")


def scenario_no_blink(p):
    check_colours(p, "16", blink=False)


def scenario_no_color_fields(p):
    def luma(c):
        return 299 * VGA[c][0] + 587 * VGA[c][1] + 114 * VGA[c][2]

    def check(field):
        looks = attribute_cells(p)
        for a, look in enumerate(looks):
            reverse = luma((a >> 4) & 7) > luma(a & 15) or a == field
            want = (None, None, bool(a & 0x80), reverse)
            expect(look.key() == want and look.bold == bool(a & 8) and not look.forms,
                   "%02X drawn as %r bold %r %r" % (a, look.key(), look.bold, look.forms))

    check(0x70)
    # Another field attribute: its cells turn to reverse video, the old
    # field attribute's stay so only because its background is light.
    mark = len(p.out)
    p.send_key(b"f", "2166")
    p.wait_output(b"KEY 2166", mark)
    time.sleep(0.2)
    p.pump(0.05)
    check(0x1E)


def scenario_stop_signal(p):
    os.kill(p.probe_pid, signal.SIGTERM)
    p.wait_log(lambda lines: "stop" in lines)


def scenario_exception(p):
    os.write(p.fd, b"t")
    status = p.finish()
    expect(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGABRT,
           "an uncaught exception did not abort (status %r)" % status)


def scenario_exit(p):
    os.write(p.fd, b"x")
    status = p.finish()
    expect(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 3, "exit(3) ended with status %r" % status)


def scenario_final_message(p):
    p.send_key(b"m", "326D")
    expect(b"a message kept" not in p.out, "the message was written over the running screen")


SCENARIOS = {
    "draw": (scenario_draw, {}),
    "keys": (scenario_keys, {}),
    "poll": (scenario_poll, {}),
    "resize": (scenario_resize, {}),
    "no_color": (scenario_no_color, {"env_extra": {"NO_COLOR": "1"}}),
    "cursor": (scenario_cursor, {}),
    "small": (scenario_small, {}),
    "small_stop": (scenario_small_stop, {}),
    "colours_16": (scenario_colours_16, {}),
    "colours_256": (scenario_colours_256, {"env_extra": {"TERM": "xterm-256color"}}),
    "colours_true": (scenario_colours_true, {"env_extra": {"TERM": "xterm-256color", "COLORTERM": "truecolor"}}),
    "no_blink": (scenario_no_blink, {"env_extra": {"ZEV_BLINK": "off"}}),
    "no_color_fields": (scenario_no_color_fields, {"env_extra": {"NO_COLOR": "1"}}),
    "suspend": (scenario_suspend, {"job_control": True}),
    "stop_signal": (scenario_stop_signal, {}),
    "exception": (scenario_exception, {}),
    "exit": (scenario_exit, {}),
    "final_message": (scenario_final_message, {}),
}


def main():
    probe, name = sys.argv[1], sys.argv[2]
    scenario, options = SCENARIOS[name]
    modes_before = cooked_modes()
    p = Probe(probe, **options)
    try:
        p.start()
        scenario(p)
        if p.status is None:
            if name not in ("stop_signal", "small_stop"):
                os.write(p.fd, b"q")
            status = p.finish()
            expect(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "probe ended with status %r" % status)
        check_restored(p, modes_before)
        if name == "final_message":
            at = p.out.find(b"term_probe: a message kept for the end")
            expect(at > p.out.rfind(LEAVE), "the final message is not after the alternate screen was left")
    except Exception as e:
        p.kill()
        print("FAIL %s: %s" % (name, e))
        return 1
    finally:
        try:
            os.unlink(p.log_path)
        except OSError:
            pass
    print("ok %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
