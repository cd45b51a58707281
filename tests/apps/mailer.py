#!/usr/bin/env python3
"""The mailing list (mailer/*.PRG) on a copy of the real mail65l folder:
names added through GETs with pictures and their zip codes checked through
the folder's ZIPS index in the other work area, the folder's letter
addressed to every tagged name into an alternate text file, the zip
prefixes of a state listed with ??, and a phone list through an index the
program builds. Every expected line and record is worked out here from the
folder's files and the names typed."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries  # noqa: E402

app = App(sys.argv[1], "mail65l", os.path.join(os.path.dirname(__file__), "mailer"), "MAILER.PRG")
TODAY = "03/05/87"
SALUTES = {1: "Mr.", 2: "Mrs.", 3: "Ms."}


def names():
    return [v for _, v in dbf_read(app.path("MAIL65.DBF"))[1]]


def trim(text):
    """TRIM keeps one blank of a text that is all blanks."""
    return text.rstrip() or " "


zips = [v["STATE:ZIP"] for _, v in dbf_read(app.original("ZIPS.DBF"))[1]]
letter = [v["LINE"] for _, v in dbf_read(app.original("LETTER.DBF"))[1]]
rows = names()
want = [dict(v) for v in rows]
for salute, last, first, street, city, state, zip_code, phone in (
        (2, "Smith", "Ann", "12 Elm St", "Phoenix", "AZ", "85016", "6025551212"),
        (1, "Jones", "Bob", "9 Oak Ave", "Boston", "NY", "02100", "6175550000")):
    screen = app.run(f"1{salute}{last}{{Enter}}{first}{{Enter}}{street}{{Enter}}{city}{{Enter}}{state.lower()}"
                     f"{zip_code}{phone}")
    known = state + zip_code[:2] in zips
    app.expect_lines(f"adding {first} {last}", screen, [f"Home phone  :({phone[:3]}){phone[3:6]}-{phone[6:]}:",
                                                       f"{first} {last} will get the letter" if known else
                                                       f"Zip {zip_code} is not in {state}"])
    new = {k: " " * len(v) for k, v in rows[0].items()}
    new.update({"TITLE": str(salute), "NAME": last.ljust(20) + first.ljust(20), "ADDR": street.ljust(35),
                "CITY": city.ljust(30), "STATE": state, "ZIP": zip_code.ljust(10),
                "HPHONE": f"({phone[:3]}){phone[3:6]}-{phone[6:]}", "ENT:DATE": TODAY,
                "TAG1" if known else "TAG4": "T"})
    want.append(new)
rows = names()
app.expect("MAIL65.DBF after the names added", rows, want)

# The letters: every ? starts a new line and follows what it shows with a
# blank; the file ends with the end mark inside whole 512-byte sectors.
tagged = [v for v in rows if v["TAG1"] in "TtYy"]
app.expect_lines("the letters", app.run("2"), [f"{len(tagged):3d} letters written"])


def shown(text):
    return "\r\n" + text + " "


expected = ""
for v in tagged:
    salute, last, first = SALUTES.get(int(v["TITLE"]), "Mr."), trim(v["NAME"][:20]), trim(v["NAME"][20:])
    expected += shown(f"{salute} {first} {last}") + shown(trim(v["ADDR"]))
    expected += shown(f"{trim(v['CITY'])}, {v['STATE']}  {v['ZIP']}") + "\r\n"
    expected += shown(f"Dear {salute} {last}:") + "\r\n"
    expected += "".join(shown(trim(line)) for line in letter) + shown("----")
with open(app.path("LETTERS.TXT"), "rb") as f:
    written = f.read()
app.expect("LETTERS.TXT up to its end mark", written.split(b"\x1a")[0].decode("latin-1"), expected)
app.expect("LETTERS.TXT in whole sectors with the end mark", (len(written) % 512, written[len(expected):][:1]),
           (0, b"\x1a"))

for state in ("az", "xx"):
    prefixes = sorted(z[2:] for z in zips if z[:2] == state.upper())
    app.expect_lines(f"the zips of {state}", app.run(f"3{state}{{Enter}}"),
                     [(f"Zip codes of {state.upper()} begin " + "".join(f" {p} " for p in prefixes)).rstrip(),
                      f"{len(prefixes):2d} prefixes"])

screen = app.run("4")
order = sorted(range(len(rows)), key=lambda r: (rows[r]["NAME"], r))
app.expect_lines("the phone list", screen,
                 [f"{trim(rows[r]['NAME'][20:])} {trim(rows[r]['NAME'][:20])} {rows[r]['HPHONE']}" for r in order])
app.expect("NAMES.NDX", ndx_entries(app.path("NAMES.NDX")), sorted((v["NAME"], r) for r, v in enumerate(rows, 1)))
app.finish()
