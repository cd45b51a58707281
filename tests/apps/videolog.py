#!/usr/bin/env python3
"""The videotape log (videolog/*.PRG) on a copy of the real vidlog20 folder,
whose log is empty and whose title index VIDEOLOG.NDX still holds 118
entries of an older log: the program rebuilds it with INDEX ON, records
programs through GETs with pictures while three indexes follow, lists a
tape through the numeric tape index, works out the time left on the tape
with string and number functions, finds titles, prints tape labels and
deletes a title with PACK. Every expected line and record is worked out
here from the programs typed and the folder's files."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries  # noqa: E402

app = App(sys.argv[1], "vidlog20", os.path.join(os.path.dirname(__file__), "videolog"), "VIDEO.PRG")
fields, start, _ = dbf_read(app.original("VIDEOLOG.DBF"))
app.expect("the real log is empty and its title index is not",
           (len(start), len(ndx_entries(app.original("VIDEOLOG.NDX"))) > 0), (0, True))
TAPE_MINUTES = 360


def log():
    return [v for _, v in dbf_read(app.path("VIDEOLOG.DBF"))[1]]


def on_tape(rows, tape):
    return [v for v in rows if int(v["TAPE"]) == tape]


def minutes(v):
    return int(v["HRS"]) * 60 + int(v["MIN"])


def tape_lines(rows, tape):
    mine = on_tape(rows, tape)
    return [f"{v['TITLE']} {v['HRS']}:{v['MIN']}" for v in mine] + [f"Minutes used{sum(map(minutes, mine)):5d}"]


def time_left(used):
    left = TAPE_MINUTES - used
    return f"{left // 60:2d}:{left % 60:02d}"


def check_indexes(label, rows):
    for name, key in (("VIDTITLE.NDX", lambda v: v["TITLE"]), ("VIDEOLOG.NDX", lambda v: v["TITLE"]),
                      ("VIDTAPE.NDX", lambda v: int(v["TAPE"]))):
        app.expect(f"{name} {label}", [r for _, r in ndx_entries(app.path(name))],
                   [r for _, r in sorted((key(v), r) for r, v in enumerate(rows, 1))])


programs = [(2, "Casablanca", "01", "42", "0000", "0310"), (1, "Alien", "01", "57", "0000", "0400"),
            (2, "The Maltese Falcon", "01", "40", "0311", "0620"), (3, "Zulu", "02", "18", "0000", "0450")]
want = []
for tape, title, hrs, mins, first, last in programs:
    screen = app.run(f"a{tape:03d}{title}{{Enter}}{hrs}{mins}{first}{last}")
    new = {"TAPE": f"{tape:3d}", "TITLE": title.ljust(30), "HRS": hrs, "MIN": mins, "INDEXSTRT": first,
           "INDEXEND": last, "TIMELEFT": ""}
    new["TIMELEFT"] = time_left(sum(map(minutes, on_tape(want + [new], tape))))
    want.append(new)
    app.expect_lines(f"adding {title}", screen,
                     tape_lines(want, tape) + [f"Time left on tape {tape:3d}: {new['TIMELEFT']}"])
rows = log()
app.expect("VIDEOLOG.DBF after the programs added", rows, want)
check_indexes("after the programs added", rows)

app.expect_lines("what is on tape 2", app.run("t002"), tape_lines(rows, 2))
app.expect_lines("an empty tape", app.run("t009"), ["Minutes used    0"])
falcon = rows[2]
app.expect_lines("a title found", app.run("fThe Mal{Enter}"),
                 [f"{falcon['TITLE'].strip()} is on tape {falcon['TAPE']} at {falcon['INDEXSTRT']}"])
app.expect_lines("no such title", app.run("fNosferatu{Enter}"), ["Not in the log: Nosferatu"])

app.run("l")
labels = []
for tape in sorted({int(v["TAPE"]) for v in rows}):
    mine = on_tape(rows, tape)
    labels += ([""] if labels else []) + [f"TAPE{tape:4d}   left {mine[0]['TIMELEFT']}"]
    labels += ["  " + v["TITLE"].strip() for v in mine]
printed = [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]
app.expect("the labels", printed[1:], labels)

gone = next(r for r, v in enumerate(rows) if v["TITLE"].startswith("Alien"))
kept = rows[:gone] + rows[gone + 1:]
app.expect_lines("deleting a title", app.run("dAlien{Enter}"), [f"{len(kept):3d} programs in the log"])
rows = log()
app.expect("VIDEOLOG.DBF after the delete", rows, kept)
check_indexes("after the delete", rows)
app.finish()
