#!/usr/bin/env python3
"""Runs of zev seen from outside, with a second process where that matters:
files on disk while a run waits for a key (copied during the wait, and after
SIGKILL), two runs on one file, the signals that end a run, a stop signal
in the middle of PACK, the error line on standard error, ZEV_KEEP_SCREEN and
bad clock settings.

    runs_test.py ZEV DCASM PEOPLE.DBF SCENARIO

PEOPLE.DBF is the fixture of five people (NAME C 10, CODE C 4).
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LEAVE = b"\x1b[?1049l"
WAIT = 10.0
DATE = "1987-03-05"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def assemble(dcasm, source, directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "prog.dcs"), "w") as f:
        f.write(source)
    subprocess.run([dcasm, os.path.join(directory, "prog.dcs"), "-o", directory + "/"], check=True)


def headless(zev, directory, keys="", env_extra=None, prefix=None):
    """Runs zev headless in `directory` (the program files there, or under
    `prefix`); returns (status, screen, stderr)."""
    env = dict(os.environ, ZEV_DATE=DATE, ZEV_TIME="10:00:00")
    env.update(env_extra or {})
    key_file = os.path.join(directory, "keys.txt")
    with open(key_file, "w") as f:
        f.write(keys)
    env["ZEV_KEYS"] = key_file
    screen_file = os.path.join(directory, "screen.txt")
    env["ZEV_SCREEN"] = screen_file
    r = subprocess.run([zev] + ([prefix] if prefix else []), cwd=directory, env=env, capture_output=True,
                       timeout=30)
    screen = open(screen_file, encoding="utf-8").read() if os.path.exists(screen_file) else ""
    return r.returncode, screen, r.stderr.decode("utf-8", "replace")


class PtyRun:
    """zev on the slave side of a new pseudo-terminal, in `directory`."""

    def __init__(self, zev, directory, env_extra=None):
        env = dict(os.environ, TERM="xterm", ZEV_DATE=DATE, ZEV_TIME="10:00:00")
        for name in ("ZEV_KEYS", "ZEV_SCREEN", "NO_COLOR", "ZEV_KEEP_SCREEN"):
            env.pop(name, None)
        env.update(env_extra or {})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(directory)
                os.execve(zev, [zev], env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.out = bytearray()
        self.status = None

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

    def wait_for(self, what, condition):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if condition():
                return
            self.pump(0.02)
        raise Failure("timed out waiting for %s; output so far: %r" % (what, bytes(self.out[-400:])))

    def wait_text(self, text):
        self.wait_for(repr(text), lambda: text in self.out)

    def finish(self):
        """Reads everything until the run ends; returns its exit status."""
        deadline = time.monotonic() + WAIT
        while self.status is None and time.monotonic() < deadline:
            self.pump(0.02)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        check(self.status is not None, "the run did not end")
        while self.pump(0.05):
            pass
        return os.waitstatus_to_exitcode(self.status)


def files_of(directory, names):
    out = {}
    for name in names:
        path = os.path.join(directory, name)
        out[name] = open(path, "rb").read() if os.path.exists(path) else None
    return out


# Appends three people and changes the first one's name, with the index kept
# up to date, and copies a line to the alternate file; then waits.
CHANGE_AND_WAIT = """
        PUSH        "people"
        USE         1
        PUSH        "NAME"
        PUSH        "names"
        INDEX_ON
        PUSH        "log"
        SET_TO      0
        SET_ON      ALTERNATE
        PUSH        "stored three"
        DISPLAY_VALUE
        SET_OFF     ALTERNATE
        APPEND_BLANK
        PUSH        "NAME"
        PUSH        "BAKER"
        REPLACE
        UPDATE_INDEXES
        APPEND_BLANK
        PUSH        "NAME"
        PUSH        "CLARK"
        REPLACE
        UPDATE_INDEXES
        APPEND_BLANK
        PUSH        "NAME"
        PUSH        "DAVIS"
        REPLACE
        UPDATE_INDEXES
        INT_CONST   1
        GOTO_RECORD
        PUSH        "NAME"
        PUSH        "ZED"
        REPLACE
        UPDATE_INDEXES
        WAIT        0
        QUIT        0
"""

# Lists the file in key order through the index.
LIST_BY_INDEX = """
        PUSH        "people"
        PUSH        "names"
        USE         2
        GO_TOP_JUMP_IF_EMPTY done
list:   RECORD_PREFIX
        RECORD_DISPLAY
        SKIP_JUMP_AT_END done
        JUMP        list
done:   QUIT        0
"""

CHANGED = ["PEOPLE.DBF", "NAMES.NDX", "LOG.TXT"]


def prepared(tools, work, name, program):
    d = os.path.join(work, name)
    os.makedirs(d)
    shutil.copy(tools["people"], os.path.join(d, "PEOPLE.DBF"))
    assemble(tools["dcasm"], program, d)
    return d


def reference_files(tools, work):
    """The files as a run that goes on past the WAIT and quits leaves them."""
    d = prepared(tools, work, "reference", CHANGE_AND_WAIT)
    status, _, err = headless(tools["zev"], d, keys="x")
    check(status == 0, "the reference run ended with %d: %s" % (status, err))
    return files_of(d, CHANGED)


def check_listing(tools, directory):
    """A fresh run reads all eight records, in key order."""
    listing = os.path.join(directory, "listing")
    os.makedirs(listing)
    for name in ("PEOPLE.DBF", "NAMES.NDX"):
        shutil.copy(os.path.join(directory, name), listing)
    assemble(tools["dcasm"], LIST_BY_INDEX, listing)
    status, screen, err = headless(tools["zev"], listing)
    check(status == 0, "the listing run ended with %d: %s" % (status, err))
    names = [line.split()[1] for line in screen.splitlines() if line.strip()]
    check(names == ["ADAMS", "BAKER", "CLARK", "DAVIS", "SMITH", "SMITHERS", "SMYTHE", "ZED"],
          "listing in key order: %r" % names)


def scenario_wait_write_back(tools, work):
    reference = reference_files(tools, work)
    d = prepared(tools, work, "waiting", CHANGE_AND_WAIT)
    run = PtyRun(tools["zev"], d)
    run.wait_text(b"Waiting")
    # While the run waits, the files hold what closing writes; the copy is
    # taken then, before anything ends the run.
    copy = os.path.join(work, "copy")
    deadline = time.monotonic() + WAIT
    while True:
        if os.path.exists(copy):
            shutil.rmtree(copy)
        os.makedirs(copy)
        for name in CHANGED:
            if os.path.exists(os.path.join(d, name)):
                shutil.copy(os.path.join(d, name), copy)
        got = files_of(copy, CHANGED)
        if got == reference or time.monotonic() > deadline:
            break
        run.pump(0.05)
    for name in CHANGED:
        check(got[name] == reference[name], "%s copied during the wait differs from a closed run's" % name)
    os.kill(run.pid, signal.SIGKILL)
    os.waitpid(run.pid, 0)
    after = files_of(d, CHANGED)
    for name in CHANGED:
        check(after[name] == reference[name], "%s after SIGKILL differs from a closed run's" % name)
    check_listing(tools, copy)
    check_listing(tools, d)


HOLD = """
        PUSH        "people"
        USE         1
        PUSH        "log"
        SET_TO      0
        WAIT        0
        QUIT        0
"""


def scenario_one_writer(tools, work):
    d = prepared(tools, work, "shared", HOLD)
    before = files_of(d, ["PEOPLE.DBF"])
    holder = PtyRun(tools["zev"], d)
    holder.wait_text(b"Waiting")
    time.sleep(0.2)
    programs = {
        "database": ('PUSH "people"\nUSE 1\nQUIT 0\n', "PEOPLE.DBF"),
        "alternate": ('PUSH "log"\nSET_TO 0\nQUIT 0\n', "LOG.TXT"),
    }
    for what, (program, name) in programs.items():
        second = os.path.join(work, "second_" + what)
        os.makedirs(second)
        assemble(tools["dcasm"], program, second)
        # The second run works in the holder's directory through drive D.
        env = {"ZEV_DRIVE": "D", "ZEV_DRIVE_D": d}
        with open(os.path.join(d, "LOG.TXT"), "rb") as f:
            log_before = f.read()
        status, screen, err = headless(tools["zev"], second, env_extra=env, prefix=second + "/")
        check(status == 1, "%s: the second run ended with %d" % (what, status))
        check("held by another run" in err and name in err, "%s: standard error says %r" % (what, err))
        # The error of a file that cannot be opened, with the name as formed.
        expected = "Error opening file :  D:PEOPLE.DBF !" if what == "database" else "D:LOG.TXT"
        check(expected in screen, "%s: the screen shows %r" % (what, screen))
        with open(os.path.join(d, "LOG.TXT"), "rb") as f:
            check(f.read() == log_before, "%s: the held alternate file was changed" % what)
    check(files_of(d, ["PEOPLE.DBF"]) == before, "the held database was changed")
    os.write(holder.fd, b"x")
    check(holder.finish() == 0, "the holder did not end with QUIT")
    second = os.path.join(work, "second_database")
    status, _, err = headless(tools["zev"], second, env_extra={"ZEV_DRIVE": "D", "ZEV_DRIVE_D": d},
                              prefix=second + "/")
    check(status == 0, "once released the file opens: %d %s" % (status, err))


def scenario_signals(tools, work):
    reference = reference_files(tools, work)
    for sig, status in ((signal.SIGHUP, 129), (signal.SIGTERM, 143), (signal.SIGINT, 130)):
        d = prepared(tools, work, "signal_%d" % sig, CHANGE_AND_WAIT)
        run = PtyRun(tools["zev"], d)
        run.wait_text(b"Waiting")
        time.sleep(0.2)
        os.kill(run.pid, sig)
        got = run.finish()
        check(got == status, "signal %d: exit status %d, expected %d" % (sig, got, status))
        check(LEAVE in run.out, "signal %d: the terminal was not handed back" % sig)
        check(files_of(d, CHANGED) == reference, "signal %d: the files are not as QUIT closes them" % sig)


def scenario_error_stderr(tools, work):
    d = os.path.join(work, "error")
    assemble(tools["dcasm"], 'PUSH "nosuch"\nUSE 1\nQUIT 0\n', d)
    status, screen, err = headless(tools["zev"], d, keys="xx")
    check(status == 1, "exit status %d" % status)
    lines = [l for l in screen.splitlines() if "NOSUCH" in l]
    check(len(lines) == 1 and "does not exist" in lines[0], "the screen shows %r" % screen)
    check("zev: " + lines[0].strip() + "\n" in err, "standard error %r lacks %r" % (err, lines[0]))
    # In a terminal the line comes after the terminal is handed back.
    run = PtyRun(tools["zev"], d)
    run.wait_text(b"type ^P")
    os.write(run.fd, b"\x03")
    run.wait_text(b"type any key")
    os.write(run.fd, b"x")
    check(run.finish() == 1, "in a terminal: not exit status 1")
    tail = bytes(run.out[run.out.rfind(LEAVE):])
    check(("zev: " + lines[0].strip()).encode() in tail, "after the hand-back: %r" % tail)


def scenario_keep_screen(tools, work):
    d = os.path.join(work, "keep")
    assemble(tools["dcasm"], 'PUSH "kept after the run"\nDISPLAY_VALUE\nQUIT 0\n', d)
    for keep in ("1", None):
        run = PtyRun(tools["zev"], d, {"ZEV_KEEP_SCREEN": keep} if keep else None)
        check(run.finish() == 0, "exit status")
        tail = bytes(run.out[run.out.rfind(LEAVE):])
        shown = b"kept after the run" in tail
        check(shown == (keep == "1"), "ZEV_KEEP_SCREEN=%s: after the hand-back %r" % (keep, tail))


def scenario_bad_clock(tools, work):
    d = os.path.join(work, "clock")
    assemble(tools["dcasm"], "DATE\nDISPLAY_VALUE\nQUIT 0\n", d)
    cases = [
        ({"ZEV_DATE": "1987-13-45"}, 2, "ZEV_DATE"),
        ({"ZEV_DATE": "garbage"}, 2, "ZEV_DATE"),
        ({"ZEV_DATE": "1987-02-29"}, 2, "ZEV_DATE"),
        ({"ZEV_TIME": "garbage"}, 2, "ZEV_TIME"),
        ({"ZEV_TIME": "24:00:00"}, 2, "ZEV_TIME"),
        ({"ZEV_DATE": "1988-02-29"}, 0, "02/29/88"),
        ({"ZEV_TIME": "23:59:59"}, 0, ""),
    ]
    for env, status, says in cases:
        got, screen, err = headless(tools["zev"], d, env_extra=env)
        check(got == status, "%r: exit status %d, expected %d (%s)" % (env, got, status, err))
        if status == 2:
            check(says in err and "not a" in err, "%r: standard error %r" % (env, err))
        else:
            check(says in screen, "%r: the screen shows %r" % (env, screen))


PACK_RECORDS = 65534
PACK_LENGTH = 200  # 13 MB of records: a PACK long enough to be signalled in the middle


def big_dbf(records):
    """A database of one character field NAME of PACK_LENGTH - 1 bytes."""
    header = bytearray(521)
    header[0] = 2
    header[1:3] = len(records).to_bytes(2, "little")
    header[3:6] = bytes([3, 5, 87])
    header[6:8] = PACK_LENGTH.to_bytes(2, "little")
    header[8:12] = b"NAME"
    header[8 + 11] = ord("C")
    header[8 + 12] = PACK_LENGTH - 1
    header[8 + 16] = 0x0D
    body = b"".join(records) + b"\x1a"
    return bytes(header) + body + b"\x1a" * (-(len(header) + len(body)) % 512)


def scenario_pack_signal(tools, work):
    """A stop signal sent while PACK moves 65,534 records: the run ends with
    the file either as it was (the signal came before PACK) or wholly
    packed, never with records moved and the count not yet written."""
    records = [(b"*" if i % 3 == 0 else b" ") + ("RECORD %05d" % i).encode().ljust(PACK_LENGTH - 1) for i in range(PACK_RECORDS)]
    kept = [r for r in records if r[:1] != b"*"]
    original = big_dbf(records)
    outcomes = []
    for delay in (0.0, 0.005, 0.01, 0.02, 0.04, 0.08, 0.16):
        d = os.path.join(work, "pack_%d" % int(delay * 1000))
        assemble(tools["dcasm"], 'PUSH "big"\nUSE 1\nPACK\nQUIT 0\n', d)
        with open(os.path.join(d, "BIG.DBF"), "wb") as f:
            f.write(original)
        env = dict(os.environ, ZEV_DATE=DATE, ZEV_TIME="10:00:00", ZEV_KEYS="/dev/null",
                   ZEV_SCREEN=os.path.join(d, "screen.txt"))
        run = subprocess.Popen([tools["zev"]], cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        run.send_signal(signal.SIGTERM)
        status = run.wait(timeout=60)
        data = open(os.path.join(d, "BIG.DBF"), "rb").read()
        count = int.from_bytes(data[1:3], "little")
        if data == original:
            outcomes.append("before PACK")
            continue
        check(count == len(kept), "delay %.3f: count %d, expected %d or the file as it was" % (delay, count, len(kept)))
        body = data[521:521 + PACK_LENGTH * count]
        check(body == b"".join(kept), "delay %.3f: the packed records differ from the kept ones" % delay)
        outcomes.append("packed, status %d" % status)
    print("outcomes by delay: " + "; ".join(outcomes))


SCENARIOS = {
    "pack_signal": scenario_pack_signal,
    "wait_write_back": scenario_wait_write_back,
    "one_writer": scenario_one_writer,
    "signals": scenario_signals,
    "error_stderr": scenario_error_stderr,
    "keep_screen": scenario_keep_screen,
    "bad_clock": scenario_bad_clock,
}


def main():
    zev, dcasm, people, name = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="zev_runs_")
    try:
        SCENARIOS[name]({"zev": zev, "dcasm": dcasm, "people": people}, work)
    except Failure as e:
        print("%s: FAILED: %s" % (name, e))
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: passed" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
