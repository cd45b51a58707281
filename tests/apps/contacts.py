#!/usr/bin/env python3
"""The contact tracker (contacts/*.PRG) on a copy of the real
sigm297-contact folder, whose database keeps seven indexes with key
expressions in lower case, one of them on $(phone1,1,3): a contact added
and one changed on a screen whose GETs touch six of the keys, the contacts
listed through each index in turn, the ones to call back counted and
located on a logical field named UPDATE, and a contact dropped with PACK.
Every expected line and record is worked out here from the folder's files
and the keys typed."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries  # noqa: E402

app = App(sys.argv[1], "sigm297-contact", os.path.join(os.path.dirname(__file__), "contacts"), "CONTACT.PRG")
TODAY = "03/05/87"
KEYS = {1: lambda v: v["LNAME"], 2: lambda v: v["FIRM"], 3: lambda v: v["PRODUCT"], 4: lambda v: v["CODE"],
        5: lambda v: v["CLASS"], 6: lambda v: v["CATEGORY"], 7: lambda v: v["PHONE1"][:3]}
ON_SCREEN = ("FNAME", "LNAME", "FIRM", "PRODUCT", "CODE", "CLASS", "CATEGORY", "PHONE1", "LINE1")


def contacts():
    return [v for _, v in dbf_read(app.path("CONTACT.DBF"))[1]]


def in_order(rows, n):
    return [rows[r] for _, r in sorted((KEYS[n](v), r) for r, v in enumerate(rows))]


def check_indexes(label, rows):
    for n, key in KEYS.items():
        app.expect(f"INDEX{n}.NDX {label}", ndx_entries(app.path(f"INDEX{n}.NDX")),
                   sorted((key(v), r) for r, v in enumerate(rows, 1)))


def typed(fields, widths):
    """Keys for the contact screen: a field filled to its width moves on by
    itself, a shorter one needs Enter, Enter alone keeps the field."""
    keys = ""
    for name in ON_SCREEN:
        text = fields.get(name, "")
        keys += text + ("" if len(text) == widths[name] else "{Enter}")
    return keys


rows = contacts()
app.expect("the real contacts are in every index", [len(ndx_entries(app.original(f"INDEX{n}.NDX"))) for n in KEYS],
           [len(rows)] * len(KEYS))
widths = {name: len(rows[0][name]) for name in ON_SCREEN}
widths["PHONE1"] = 10  # the picture's two dashes are not typed

new = {"FNAME": "mary", "LNAME": "adams", "FIRM": "zenith supply", "PRODUCT": "bond", "CODE": "bd1", "CLASS": "new",
       "CATEGORY": "hot", "PHONE1": "2135550101", "LINE1": "met at the fair"}
screen = app.run("1" + typed(new, widths))
app.expect_lines("the contact added", screen, [f"Contact {len(rows) + 1:3d} added"])
added = {k: " " * len(v) for k, v in rows[0].items()}
added.update({k: (v if k == "LINE1" else v.upper()).ljust(len(rows[0][k])) for k, v in new.items()})
added.update(PHONE1="213-555-0101".ljust(17), DATE=TODAY, UPDATE="T")
want = [dict(v) for v in rows] + [added]
rows = contacts()
app.expect("CONTACT.DBF after the contact added", rows, want)
check_indexes("after the contact added", rows)

# The first contact changed: three keys typed over, the others kept.
walker = want[0]
screen = app.run(f"2{walker['LNAME'].strip().lower()}{{Enter}}" + typed({"LNAME": "walker-bey", "CODE": "xl9",
                                                                       "CATEGORY": "warm"}, widths))
want[0] = dict(walker, LNAME="WALKER-BEY".ljust(20), CODE="XL9".ljust(10), CATEGORY="WARM".ljust(10), UPDATE="F")
rows = contacts()
app.expect("CONTACT.DBF after the change", rows, want)
check_indexes("after the change", rows)
app.expect_lines("no such contact", app.run("2nobody{Enter}"), ["No contact NOBODY"])

for n in KEYS:
    app.expect_lines(f"the contacts by index {n}", app.run(f"3{n}{{Enter}}"),
                     [(v["LNAME"] + v["FIRM"][:12] + v["PRODUCT"][:12] + v["CODE"] + v["CLASS"] + v["CATEGORY"]
                       + v["PHONE1"][:3]).rstrip() for v in in_order(rows, n)])
due = [v for v in in_order(rows, 1) if v["UPDATE"] in "TtYy"]
app.expect_lines("to call back", app.run("4"), [f"{len(due):3d} to call back"]
                 + [f"{v['FNAME'].strip()} {v['LNAME'].strip()} {v['PHONE1']}".rstrip() for v in due])

gone = next(r for r, v in enumerate(rows) if v["LNAME"].startswith("GRONEK"))
kept = rows[:gone] + rows[gone + 1:]
app.expect_lines("dropping a contact", app.run("5gronek{Enter}"), [f"{len(kept):3d} contacts"])
rows = contacts()
app.expect("CONTACT.DBF after the drop", rows, kept)
check_indexes("after the drop", rows)
app.finish()
