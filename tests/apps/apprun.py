"""What the real-data applications' tests share: finding the real folders
(../shared/realworld beside the source tree, or ZEV_REALWORLD), a scratch
copy of one folder with an application's command files beside its data,
headless runs of zev with a key script, and readers of the database, index
and memory files that work from the file formats alone, so that every
expectation comes from the data and not from zev."""
import os
import shutil
import subprocess
import sys
import tempfile


def realworld(folder):
    """The real folder's path; without the directory the test fails when CI
    is set and is skipped (status 77) otherwise."""
    root = os.environ.get("ZEV_REALWORLD") or os.path.join(os.path.dirname(__file__), "..", "..", "..",
                                                            "shared", "realworld")
    path = os.path.join(root, folder)
    if not os.path.isdir(path):
        print(f"no real files at {path}")
        sys.exit(1 if os.environ.get("CI") else 77)
    return path


class App:
    """A scratch directory holding a copy of the real folder and the
    application's command files; runs are headless, with a fixed clock."""

    def __init__(self, zev, folder, programs, main):
        self.zev, self.main, self.failures = zev, main, []
        self.scratch = tempfile.TemporaryDirectory(prefix="zev-app-")
        self.dir = self.scratch.name
        self.source = realworld(folder)
        for name in os.listdir(self.source):
            shutil.copy(os.path.join(self.source, name), self.dir)
            os.chmod(os.path.join(self.dir, name), 0o644)
        for name in os.listdir(programs):
            if name.upper().endswith(".PRG"):
                shutil.copy(os.path.join(programs, name), self.dir)

    def run(self, keys, want_status=3):
        """Runs the application with the keys; the key script running out
        (status 3) leaves the screen of the last wait. Returns the screen
        lines, trailing blanks removed."""
        with open(os.path.join(self.dir, ".keys"), "w") as f:
            f.write(keys)
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZEV_")}
        env.update(ZEV_KEYS=os.path.join(self.dir, ".keys"), ZEV_SCREEN=os.path.join(self.dir, ".screen"),
                   ZEV_PRINTER=os.path.join(self.dir, ".printer"), ZEV_DATE="1987-03-05", ZEV_TIME="12:00:00",
                   XDG_CACHE_HOME=os.path.join(self.dir, ".cache"))
        if os.path.exists(os.path.join(self.dir, ".printer")):
            os.remove(os.path.join(self.dir, ".printer"))
        done = subprocess.run([self.zev, self.main], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.stderr = done.stderr.decode("latin-1")
        with open(os.path.join(self.dir, ".screen"), encoding="utf-8") as f:
            screen = [line.rstrip() for line in f.read().split("\n")]
        if done.returncode != want_status:
            self.fail(f"keys {keys!r}: exit status {done.returncode}, expected {want_status}; "
                      f"standard error {self.stderr!r}", screen)
        return screen

    def printed(self):
        path = os.path.join(self.dir, ".printer")
        return open(path, "rb").read().decode("cp437") if os.path.exists(path) else ""

    def path(self, name):
        return os.path.join(self.dir, name)

    def original(self, name):
        return os.path.join(self.source, name)

    def fail(self, message, screen=None):
        self.failures.append(message + ("\n" + "\n".join(screen) if screen is not None else ""))

    def expect_lines(self, label, screen, lines):
        """Each of lines is a whole screen line, in this order."""
        at = 0
        for line in lines:
            while at < len(screen) and screen[at] != line:
                at += 1
            if at == len(screen):
                self.fail(f"{label}: the screen lacks {line!r} (after the lines before it):", screen)
                return
            at += 1

    def expect(self, label, got, want):
        if got != want:
            self.fail(f"{label}: got {got!r}, expected {want!r}")

    def finish(self):
        for f in self.failures:
            print(f)
            print()
        self.scratch.cleanup()
        sys.exit(1 if self.failures else 0)


def dbf_read(path):
    """(fields, records, header record count) of a database file: fields as
    (name, type, width, decimals); records as (deleted, {name: text}) for
    every record the header counts."""
    with open(path, "rb") as f:
        b = f.read()
    count = int.from_bytes(b[1:3], "little")
    fields = []
    for i in range(32):
        d = b[8 + 16 * i:24 + 16 * i]
        if d[0] == 0x0D:
            break
        fields.append((d[:11].split(b"\0")[0].decode("latin-1"), chr(d[11]), d[12], d[15]))
    length = 1 + sum(f[2] for f in fields)
    records = []
    for r in range(count):
        rec = b[521 + r * length:521 + (r + 1) * length]
        values, at = {}, 1
        for name, _, width, _ in fields:
            values[name] = rec[at:at + width].decode("latin-1")
            at += width
        records.append((rec[:1] == b"*", values))
    return fields, records, count


def ndx_entries(path):
    """(key text, record number) of every leaf entry of an index, in key order."""
    with open(path, "rb") as f:
        b = f.read()
    root, key_length, entry_length = int.from_bytes(b[2:4], "little"), b[6] - 2, b[7]
    out = []

    def node(n, depth):
        if depth > 20:
            raise ValueError(f"{path}: the tree is deeper than an index can be")
        o = n * 512
        left = int.from_bytes(b[o + 1:o + 3], "little")
        if left:
            node(left, depth + 1)
        for i in range(b[o]):
            e = o + 3 + i * entry_length
            right = int.from_bytes(b[e + 2 + key_length:e + 4 + key_length], "little")
            if not left:
                out.append((b[e + 2:e + 2 + key_length].decode("latin-1"), int.from_bytes(b[e:e + 2], "little")))
            if right:
                node(right, depth + 1)

    if root:
        node(root, 0)
    return out


def number(text):
    """A numeric field's text as a number of hundredths-exact decimal."""
    from decimal import Decimal
    return Decimal(text.strip() or "0")


def mem_read(path):
    """{name: value} of a memory file: character values as text, logical
    ones as bool, numbers as Decimal with the decimals the record gives
    (the mantissa 0.m1...m10 times ten to the exponent byte less 0x3F)."""
    from decimal import Decimal
    with open(path, "rb") as f:
        b = f.read()
    out, at = {}, 0
    while at + 16 <= len(b) and b[at] != 0x1A:
        name = b[at:at + 11].split(b"\0")[0].decode("latin-1")
        kind, decimals = b[at + 11], b[at + 15]
        if kind == 0xC3:
            n = b[at + 16]
            out[name] = b[at + 17:at + 17 + n].decode("latin-1")
            at += 17 + n
        elif kind == 0xCE:
            v = b[at + 16:at + 22]
            digits = "".join(f"{x:02x}" for x in v[1:6])
            value = Decimal(0) if v[0] & 0x7F == 0 and digits.strip("0") == "" else \
                Decimal("0." + digits).scaleb((v[0] & 0x7F) - 0x3F)
            out[name] = (-value if v[0] & 0x80 else value).quantize(Decimal(1).scaleb(-decimals))
            at += 22
        elif kind == 0xCC:
            out[name] = b[at + 16] != 0
            at += 17
        else:
            raise ValueError(f"{path}: type byte {kind:#x} at {at}")
    return out
