#!/usr/bin/env python3
"""Runs the address book headless in a fresh directory: the first run
creates its database, adds two people, finds one by the start of her name,
renames her through the edit screen, lists and quits; later runs find the
remembered name again, list in the new name order through an index built
again after it was deleted, and print the report.
The database bytes are worked out from the file format and the keys typed."""
import os
import subprocess
import sys
import tempfile

zev, program, source = sys.argv[1:4]
failures = []


def run(data, keys, want_status):
    with open(os.path.join(data, ".keys"), "w") as f:
        f.write(keys)
    env = {k: v for k, v in os.environ.items() if not k.startswith("ZEV_")}
    env.update(ZEV_KEYS=os.path.join(data, ".keys"), ZEV_SCREEN=os.path.join(data, ".screen"),
               ZEV_DATE="1987-03-05", ZEV_TIME="12:00:00", ZEV_PRINTER=os.path.join(data, ".printer"))
    done = subprocess.run([zev, program], cwd=data, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    if done.returncode != want_status:
        failures.append(f"keys {keys!r}: exit status {done.returncode}, expected {want_status}; "
                        f"standard error {done.stderr!r}")
    with open(os.path.join(data, ".screen"), encoding="utf-8") as f:
        return [line.rstrip() for line in f.read().split("\n")]


def expect_lines(label, screen, lines):
    """Each of lines appears on the screen, in this order."""
    at = 0
    for line in lines:
        while at < len(screen) and screen[at] != line:
            at += 1
        if at == len(screen):
            failures.append(f"{label}: the screen lacks {line!r} (after the lines before it):\n" + "\n".join(screen))
            return
        at += 1


def record(name, phone, city, visits):
    return b" " + name.ljust(20).encode() + phone.ljust(12).encode() + city.ljust(15).encode() + f"{visits:3d}".encode()


with tempfile.TemporaryDirectory(prefix="zev-addressbook-") as data:
    subprocess.run([sys.executable, os.path.join(source, "make_structure.py"), os.path.join(data, "STRUCT.DBF")],
                   check=True)
    # Names in capitals by their picture, the phone digits placed around the
    # dashes of theirs (a full field moves on by itself), the numbers right-aligned.
    run(data, "1smith john{Enter}5551234567boston{Enter}12{Enter}"
              "1adams ann{Enter}5559876543denver{Enter}3{Enter}"
              "3ada{Enter}x2young ann{Enter}{Enter}{Enter}{Enter}4xq", 0)
    with open(os.path.join(data, "PEOPLE.DBF"), "rb") as f:
        dbf = f.read()
    length = 1 + 20 + 12 + 15 + 3
    records = record("SMITH JOHN", "555-123-4567", "boston", 12) + record("YOUNG ANN", "555-987-6543", "denver", 3)
    if dbf[0:8] != bytes([2, 2, 0, 3, 5, 87]) + length.to_bytes(2, "little"):
        failures.append(f"PEOPLE.DBF: version, count, date or length {dbf[0:8].hex()}")
    for i, (name, kind, width) in enumerate((("NAME", "C", 20), ("PHONE", "C", 12), ("CITY", "C", 15), ("VISITS", "N", 3))):
        d = dbf[8 + 16 * i: 24 + 16 * i]
        if d[0:11] != name.encode().ljust(11, b"\0") or d[11:13] != bytes([ord(kind), width]) or d[15] != 0:
            failures.append(f"PEOPLE.DBF: descriptor {i + 1} is {d.hex()}")
    if dbf[8 + 16 * 4] != 0x0D:
        failures.append("PEOPLE.DBF: no 0x0D after the descriptors")
    if dbf[521:521 + 2 * length] != records:
        failures.append(f"PEOPLE.DBF: records {dbf[521:521 + 2 * length]!r}, expected {records!r}")
    if len(dbf) != 1024 or set(dbf[521 + 2 * length:]) != {0x1A}:
        failures.append(f"PEOPLE.DBF: {len(dbf)} bytes, its end {dbf[521 + 2 * length:][:16].hex()}")
    for name in ("NAMES.NDX", "BOOK.MEM"):
        if not os.path.exists(os.path.join(data, name)):
            failures.append(f"the first run left no {name}")

    # The name looked for last was saved and is offered again; it was renamed.
    expect_lines("find again", run(data, "3{Enter}", 3),
                 ["FIND BY NAME", "Name  :ADA                 :", "Nobody by that name.", "Waiting"])
    expect_lines("find", run(data, "3{Del}{Del}{Del}smi{Enter}", 3),
                 ["Name  SMITH JOHN", "Phone 555-123-4567", "City  boston", "Visits  12"])
    # The rename moved her key in the index: a key left as ADAMS would list
    # her first.
    listed = ["00001  SMITH JOHN           555-123-4567 boston            12",
              "00002  YOUNG ANN            555-987-6543 denver             3", "Waiting"]
    expect_lines("list", run(data, "4", 3), listed)
    # A lost index is built again: FIND needs it.
    os.remove(os.path.join(data, "NAMES.NDX"))
    expect_lines("find after the index was lost", run(data, "3{Del}{Del}{Del}you{Enter}", 3),
                 ["Name  YOUNG ANN", "Phone 555-987-6543", "City  denver", "Visits   3"])
    expect_lines("list again", run(data, "4", 3), listed)
    expect_lines("menu after a find", run(data, "3{Del}{Del}{Del}you{Enter}x", 3),
                 ["ADDRESS BOOK                            Found: YOUNG ANN"])
    # The report form: 60 columns after a margin of 8, the title centred,
    # headings left-aligned but the right-aligned VISITS, its total.
    expect_lines("report", run(data, "5", 3),
                 ["        PAGE NO. 00001", "        03/05/87",
                  " " * 8 + " " * 18 + "THE ADDRESS BOOK",
                  "        NAME                 PHONE        CITY            VISITS",
                  "        ====                 =====        ====            ======",
                  "        SMITH JOHN           555-123-4567 boston              12",
                  "        YOUNG ANN            555-987-6543 denver               3",
                  "        ** TOTAL **", " " * 62 + "15", "Waiting"])

for f in failures:
    print(f)
print("address book:", "FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
