#!/usr/bin/env python3
"""Runs zev (or term_probe) in a real tmux pane, types with send-keys and
reads what the pane shows with capture-pane: the keys as a person types
them, colours, the held keys of a too small terminal, a form typed into
and stored in its database file, and a burst of keys typed ahead.

    tmux_test.py ZEV DCASM TERM_PROBE SCENARIO

Exits with 77 (skipped) when tmux is not installed.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_test import Look, apply_sgr, expect, Failure  # noqa: E402

WAIT = 10.0


class Pane:
    """One detached tmux server of our own with one 80 x 25 pane running
    command; a shell around it writes its exit status to a file."""

    def __init__(self, command, cwd, env=None):
        self.dir = tempfile.mkdtemp(prefix="zev-tmux-")
        self.socket = os.path.join(self.dir, "socket")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\n")
        self.status_file = os.path.join(self.dir, "status")
        settings = " ".join("%s=%s" % item for item in (env or {}).items())
        self.tmux("-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-c", cwd,
                  "env -u NO_COLOR -u COLORTERM -u ZEV_KEYS %s %s; echo $? > %s"
                  % (settings, command, self.status_file))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def text(self):
        return self.tmux("capture-pane", "-p").splitlines()

    def cells(self):
        """{(row, col): (char, Look)} as the pane shows them."""
        cells, look = {}, Look()
        for row, line in enumerate(self.tmux("capture-pane", "-p", "-e", "-N").split("\n")):
            col, i = 0, 0
            while i < len(line):
                if line.startswith("\x1b[", i):
                    end = i + 2
                    while not line[end].isalpha():
                        end += 1
                    if line[end] == "m":
                        fresh = Look()
                        fresh.__dict__.update(look.__dict__, forms=set(look.forms))
                        apply_sgr(fresh, line[i + 2:end])
                        look = fresh
                    i = end + 1
                    continue
                cells[(row, col)] = (line[i], look)
                col, i = col + 1, i + 1
        return cells

    def show(self, what):
        return self.tmux("display-message", "-p", what).strip()

    def cursor(self):
        """(column, row) when the cursor is shown, else None."""
        x, y, shown = self.show("#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return (int(x), int(y)) if shown == "1" else None

    def keys(self, *names):
        for name in names:
            self.tmux("send-keys", name)
            time.sleep(0.05)

    def resize(self, rows):
        self.tmux("resize-window", "-x", "80", "-y", str(rows))

    def wait(self, what, condition):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise Failure("timed out waiting for %s; the pane shows %r" % (what, self.text()))

    def wait_text(self, text):
        self.wait(repr(text), lambda: any(text in line for line in self.text()))

    def status(self):
        """The command's exit status once it has ended, else None."""
        try:
            with open(self.status_file) as f:
                text = f.read()
        except FileNotFoundError:
            return None
        return int(text) if text.endswith("\n") else None

    def wait_end(self):
        self.wait("the program to end", lambda: self.status() is not None)
        return self.status()

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def assemble(dcasm, source, directory):
    with open(os.path.join(directory, "prog.dcs"), "w") as f:
        f.write(source)
    subprocess.run([dcasm, os.path.join(directory, "prog.dcs"), "-o", directory + "/"], check=True)


def write_dbf(path, fields, records):
    """A database file: fields as (name, type, length), records as texts."""
    length = 1 + sum(f[2] for f in fields)
    header = bytearray(521)
    header[0] = 2
    struct.pack_into("<HBBBH", header, 1, len(records), 1, 2, 80, length)
    for i, (name, kind, width) in enumerate(fields):
        struct.pack_into("<11scB", header, 8 + 16 * i, name.encode(), kind.encode(), width)
    header[8 + 16 * len(fields)] = 0x0D
    with open(path, "wb") as f:
        f.write(bytes(header) + b"".join(b" " + r.encode() for r in records) + b"\x1a")


def read_records(path):
    with open(path, "rb") as f:
        data = f.read()
    count, length = struct.unpack_from("<H", data, 1)[0], struct.unpack_from("<H", data, 6)[0]
    return [data[521 + i * length:521 + (i + 1) * length].decode() for i in range(count)]


# -- scenarios ------------------------------------------------------------

# Every editing key of the full-screen editor and line input as tmux types
# it, with the character and scan code a PC keyboard reports.
EDITING_KEYS = [
    ("Up", "4800"), ("Down", "5000"), ("Left", "4B00"), ("Right", "4D00"),
    ("Home", "4700"), ("End", "4F00"), ("IC", "5200"), ("DC", "5300"),
    ("PPage", "4900"), ("NPage", "5100"), ("BSpace", "0E08"), ("Enter", "1C0D"),
    ("Escape", "011B"), ("Tab", "0F09"), ("BTab", "0F00"), ("F1", "3B00"), ("F10", "4400"),
    ("C-a", "1E01"), ("C-d", "2004"), ("C-e", "1205"), ("C-f", "2106"), ("C-g", "2207"),
    ("C-k", "250B"), ("C-l", "260C"), ("C-q", "1011"), ("C-r", "1312"), ("C-s", "1F13"),
    ("C-u", "1615"), ("C-v", "2F16"), ("C-w", "1117"), ("C-x", "2D18"), ("C-y", "1519"),
    ("C-c", "2E03"), ("C-z", "2C1A"), ("C-Left", "7300"), ("C-Right", "7400"),
    ("C-Home", "7700"), ("C-End", "7500"), ("C-PPage", "8400"), ("C-NPage", "7600"),
    ("M-x", "2D00"), ("S-F1", "5400"), ("C-F1", "5E00"), ("M-F1", "6800"),
]


def scenario_keys(tools, work):
    log = os.path.join(work, "keys.log")
    pane = Pane("%s %s" % (tools["probe"], log), work)
    try:
        pane.wait_text("TERMINAL PROBE")
        wrong = []
        for name, code in EDITING_KEYS:
            before = len(open(log).read().split())
            pane.keys(name)
            pane.wait(name, lambda: len(open(log).read().split()) > before)
            got = open(log).read().split()[before:]
            if got != [code]:
                wrong.append("%s: %s, not %s" % (name, got, code))
        expect(not wrong, "keys decoded wrongly under tmux: %s" % wrong)
        pane.keys("q")
        expect(pane.wait_end() == 0, "the probe did not end normally")
    finally:
        pane.close()


WAIT_PROGRAM = """
        INT_CONST   112             ; enhanced attribute
        INT_CONST   30              ; normal attribute: yellow on blue
        SET_COLOR   2
        ERASE                       ; cleared with 0Fh all the same
        PUSH        "ready"
        DISPLAY_VALUE
        INT_CONST   20
        INT_CONST   40
        AT_SAY_GET  16              ; rows 20-24 from column 40 blanked with 07h
        WAIT        0
        PUSH        "got it"
        DISPLAY_VALUE
        WAIT        0
        QUIT        0
"""


def scenario_wait(tools, work):
    assemble(tools["dcasm"], WAIT_PROGRAM, work)
    pane = Pane(tools["zev"], work, {"TERM": "xterm-256color", "COLORTERM": "truecolor"})
    try:
        pane.wait_text("Waiting")
        pane.wait("the cursor after the prompt", lambda: pane.cursor() == (8, 22))
        cells = pane.cells()
        text = [cells[(0, c)] for c in range(5)]
        expect("".join(ch for ch, _ in text) == "ready", "the text is not at the top left")
        expect(all(look.key() == (14, 1, False, False) and look.forms == {"rgb"} for _, look in text),
               "the normal attribute 1Eh is not yellow on blue: %r" % [l.key() for _, l in text])
        expect(cells[(12, 40)][1].key() == (15, 0, False, False),
               "ERASE did not clear with 0Fh: %r" % (cells[(12, 40)][1].key(),))
        expect(cells[(21, 60)][1].key() == (7, 0, False, False) and cells[(21, 20)][1].key() == (15, 0, False, False),
               "@ did not blank its rectangle with 07h: %r" % (cells[(21, 60)][1].key(),))
        # Too small: the enlarge message, and a key typed under it is held.
        pane.resize(24)
        pane.wait_text("enlarge it")
        pane.keys("x")
        time.sleep(0.5)
        expect(not any("got it" in line for line in pane.text()), "a key answered WAIT under the enlarge message")
        expect(pane.status() is None, "the program ended unseen")
        # Large enough again: the screen comes back, then the key answers.
        expect(pane.cursor() is None, "the cursor is shown over the enlarge message")
        pane.resize(25)
        pane.wait_text("got it")
        expect(pane.text()[0].startswith("ready"), "the screen was not drawn again")
        pane.wait("the cursor after the second prompt", lambda: pane.cursor() == (8, 23))
        pane.keys("y")
        expect(pane.wait_end() == 0, "the program did not end by QUIT")
    finally:
        pane.close()


FORM_PROGRAM = """
        PUSH        "people"
        USE         1
        INT_CONST   2
        INT_CONST   5
        PUSH        "NAME"
        AT_SAY_GET  2
        INT_CONST   3
        INT_CONST   5
        PUSH        "CITY"
        AT_SAY_GET  2
        READ        0
        QUIT        0
"""


def scenario_form(tools, work, no_color=False):
    assemble(tools["dcasm"], FORM_PROGRAM, work)
    dbf = os.path.join(work, "PEOPLE.DBF")
    write_dbf(dbf, [("NAME", "C", 10), ("CITY", "C", 8)], ["SMITH     ROME    "])
    pane = Pane(tools["zev"], work, dict({"TERM": "screen"}, **({"NO_COLOR": "1"} if no_color else {})))
    # Black on light grey, or reverse video alone without colours.
    field_look = (None, None, False, True) if no_color else (0, 7, False, False)
    try:
        pane.wait(":SMITH     :", lambda: len(pane.text()) > 3 and pane.text()[2].startswith("     :SMITH     :"))
        expect(pane.cursor() == (6, 2), "the cursor is not on the first field: %r" % (pane.cursor(),))
        field = [pane.cells()[(2, c)] for c in range(6, 16)]
        expect(all(look.key() == field_look for _, look in field),
               "the field is not in reverse video: %r" % [l.key() for _, l in field])
        # Two places right, insert mode, an X inserted before the I.
        pane.keys("Right", "Right", "IC")
        pane.wait_text("INSERT")
        expect(pane.text()[0][18:24] == "INSERT", "the insert indicator is not at row 0, column 18")
        pane.keys("X")
        pane.wait_text(":SMXITH    :")
        expect(pane.cursor() == (9, 2), "the cursor did not follow the insert: %r" % (pane.cursor(),))
        # Insert off, down to the city, typed over; Enter on the last field.
        pane.keys("IC", "Down", "P", "A", "R", "I", "S")
        pane.wait_text(":PARIS   :")
        pane.keys("Enter")
        expect(pane.wait_end() == 0, "the form did not end by QUIT")
        records = read_records(dbf)
        expect(records == [" SMXITH    PARIS   "], "stored %r" % records)
    finally:
        pane.close()


LINE_PROGRAM = """
        PUSH        "Name? "
        PUSH        "NAME"
        ACCEPT      1
        PUSH        "Sum? "
        PUSH        "SUM"
        INPUT       1
        PUSH        "NAME"
        PUSH_NAME   0
        PUSH        "/"
        BINARY_OP   ADD
        DISPLAY_VALUE
        PUSH        "SUM"
        PUSH_NAME   0
        DISPLAY_VALUE
        PUSH        "K"
        WAIT        1
        QUIT        0
"""


def scenario_line(tools, work):
    """ACCEPT, INPUT and WAIT TO as a person types: the cursor follows the
    line, Backspace and Ctrl-U erase on the screen, arrows are ignored, an
    expression that does not compile is asked for again."""
    assemble(tools["dcasm"], LINE_PROGRAM, work)
    pane = Pane(tools["zev"], work, {"TERM": "screen"})
    try:
        pane.wait_text("Name? :")
        expect(pane.cursor() == (7, 1), "the cursor is not after the prompt: %r" % (pane.cursor(),))
        pane.keys("S", "m", "i", "t", "x", "BSpace", "Left", "h")
        pane.wait_text("Name? :Smith")
        expect(pane.cursor() == (12, 1), "the cursor did not follow the line: %r" % (pane.cursor(),))
        pane.keys("Enter")
        pane.wait_text("Sum? :")
        pane.keys("9", "9", "C-u", "2", "+")
        pane.wait(":2+", lambda: pane.text()[2].startswith("Sum? :2+"))
        pane.keys("Enter")
        pane.wait_text("Syntax Error !! Please enter again")
        pane.keys("2", "*", "3", "Enter")
        pane.wait_text("Waiting")
        expect(any(line.startswith("Smith/") for line in pane.text()), "ACCEPT stored %r" % pane.text())
        expect(any(line.strip() == "6" or line.endswith(" 6") for line in pane.text()),
               "INPUT did not store 6: %r" % pane.text())
        pane.keys("k")
        expect(pane.wait_end() == 0, "the program did not end by QUIT")
    finally:
        pane.close()


BURST_PROGRAM = """WAIT TO choice
ERASE
@ 1,0 SAY "Menu " + choice
@ 3,0 SAY "busy"
DO busy
ACCEPT "Which" TO b
? "got [" + b + "]"
@ 10,0 SAY "busy again"
DO busy
ACCEPT "Name" TO b
? "name [" + b + "]"
WAIT
"""

BUSY_PROCEDURE = """STORE 0 TO i
DO WHILE i < 3
  STORE TIME() TO now
  DO WHILE TIME() = now
  ENDDO
  STORE i + 1 TO i
ENDDO
"""


def scenario_burst(tools, work):
    """A burst of keys typed at once while the screen after a menu choice is
    still being drawn, for the ACCEPT that follows: the keyboard polls of
    the busy program read them and keep them, in order, for that ACCEPT.
    The program is busy for two to three seconds, by the clock. A second
    burst of twenty keys and Enter overfills the sixteen kept: the rest,
    Enter too, are refused, and Enter is typed again at the prompt."""
    with open(os.path.join(work, "MAIN.PRG"), "w") as f:
        f.write(BURST_PROGRAM)
    with open(os.path.join(work, "BUSY.PRG"), "w") as f:
        f.write(BUSY_PROCEDURE)
    pane = Pane("%s MAIN.PRG" % tools["zev"], work, {"TERM": "screen"})
    try:
        pane.wait_text("Waiting")
        pane.keys("1")
        pane.wait_text("busy")
        # One send-keys call: the keys arrive together, as a fast typist's do.
        pane.tmux("send-keys", "1", "1", "0", "8", "Enter")
        expect(not any("Which" in line for line in pane.text()), "the program was no longer busy")
        pane.wait_text("got [")
        expect(any("got [1108]" in line for line in pane.text()), "typed ahead, ACCEPT got %r" % pane.text())
        pane.wait_text("busy again")
        pane.tmux("send-keys", *"abcdefghijklmnopqrst", "Enter")
        expect(not any("Name" in line for line in pane.text()), "the program was no longer busy")
        pane.wait_text("Name:abcdefghijklmnop")
        time.sleep(0.3)
        expect(not any("name [" in line for line in pane.text()), "the Enter after the refused keys was kept")
        pane.keys("Enter")
        pane.wait_text("name [")
        expect(any("name [abcdefghijklmnop]" in line for line in pane.text()),
               "past the keys kept, ACCEPT got %r" % pane.text())
        pane.keys("x")
        expect(pane.wait_end() == 0, "the program did not end normally")
    finally:
        pane.close()


SCENARIOS = {
    "keys": scenario_keys,
    "wait": scenario_wait,
    "form": scenario_form,
    "form_no_color": lambda tools, work: scenario_form(tools, work, no_color=True),
    "line": scenario_line,
    "burst": scenario_burst,
}


def main():
    zev, dcasm, probe, name = sys.argv[1:5]
    if shutil.which("tmux") is None:
        print("skipped %s: tmux is not installed" % name)
        return 77
    work = tempfile.mkdtemp(prefix="zev-tmux-%s-" % name)
    try:
        SCENARIOS[name]({"zev": zev, "dcasm": dcasm, "probe": probe}, work)
    except Exception as e:
        print("FAIL %s: %s" % (name, e))
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
