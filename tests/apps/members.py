#!/usr/bin/env python3
"""The parish membership program (members/*.PRG) on a copy of the real
family folder: the folder's phone and address report forms through either
of its two indexes, a family found by the start of its name and its phone
changed on a form, a family added on the entry screen with pictures and its
salutations made with string functions, labels on the printer, counts of
logical fields, a family removed with DELETE and PACK, and the last name
looked for kept in a memory file between runs. Every expected line and
record is worked out here from MAILLIST.DBF."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries  # noqa: E402

app = App(sys.argv[1], "family", os.path.join(os.path.dirname(__file__), "members"), "MEMBERS.PRG")
TODAY = "03/05/87"


def families():
    return [v for _, v in dbf_read(app.path("MAILLIST.DBF"))[1]]


def order(rows, field):
    return [rows[r] for r in sorted(range(len(rows)), key=lambda r: (rows[r][field], r))]


def logical(text):
    return ".T." if text in "TtYy" else ".F."


def true(text):
    return text in "TtYy"


def report_line(v, last):
    """A detail line of the folder's forms: the margin of 8, then each column
    at its width followed by one space."""
    cells = [v["LNAME"][:15], v["SALUTATE1"][:20], logical(v["OTHER"]), logical(v["MEMBER"])] + last
    return (" " * 8 + " ".join(cells)).rstrip()


def counts(rows):
    return [f"Members  {sum(true(v['MEMBER']) for v in rows)}",
            f"Associates  {sum(true(v['ASSOCMEM']) for v in rows)}",
            f"Monthly, not temporary  {sum(true(v['MONTHLY']) and not true(v['TEMPORARY']) for v in rows)}",
            f"Called  {sum('Last call' in v['COMMENT2'] for v in rows)}"]


def check_indexes(label, rows):
    for name, field in (("NAME.NDX", "LNAME"), ("ZIPSORT.NDX", "ZIP:CODE")):
        app.expect(f"{name} {label}", ndx_entries(app.path(name)),
                   sorted((v[field], r) for r, v in enumerate(rows, 1)))


rows = families()
app.expect_lines("the phone list", app.run("p"), [report_line(v, [v["PHONE"]]) for v in order(rows, "LNAME")])
app.expect_lines("the counts", app.run("c"), counts(rows))

# A family found by the start of its name; the new phone typed over the
# picture's literals.
seip = next(i for i, v in enumerate(rows) if v["LNAME"].startswith("Seip"))
screen = app.run("fSe{Enter}3195551212")
v = rows[seip]
app.expect_lines("the family found", screen, ["Family name :Se", v["SALUTATE2"].rstrip(), v["STREET"].rstrip(),
                                              f"{v['CITY'].strip()}, {v['STATE']}  {v['ZIP:CODE']}",
                                              "Phone :(319)-555-1212:"])
want = [dict(v) for v in rows]
want[seip].update(PHONE="(319)-555-1212", COMMENT2=f"Last call - {TODAY}".ljust(60))
rows = families()
app.expect("MAILLIST.DBF after the phone", rows, want)
# Found again, the phone kept with Enter; the menu's X saves the name
# looked for, and the next run shows it.
app.run("fSe{Enter}{Enter}xx", want_status=0)
app.expect("MAILLIST.DBF after the phone kept", families(), want)
app.expect_lines("the name kept for the next run", app.run(""), ["                         Last looked for: Se"])
app.expect_lines("no such family", app.run("fWhitcanack{Enter}"), ["No family Whitcanack"])

# A family added: the pictures make the state capitals and place the digits
# of zip and phone around their literals.
screen = app.run("aJohnson{Enter}Forrest{Enter}Mary{Enter}12 Elm Street{Enter}Des Moines{Enter}"
                 "ia5001000005155550000Y")
app.expect_lines("the entry screen", screen, ["State       :IA:", "Zip code    :50010-0000:",
                                              "Phone       :(515)-555-0000:", "Member?     :Y:",
                                              f"Added the Johnson family as number {len(rows) + 1:3d}"])
after = families()
app.expect("families after the entry screen", len(after), len(rows) + 1)
app.expect("the families before it", after[:len(rows)], rows)
new = after[-1] if len(after) > len(rows) else {}
app.expect("the new family", {k: new.get(k, "").rstrip() for k in ("LNAME", "NAME1", "NAME2", "SALUTATE1", "SALUTATE2",
                                                                  "STATE", "ZIP:CODE", "PHONE", "MEMBER", "DATE")},
           {"LNAME": "Johnson", "NAME1": "Forrest", "NAME2": "Mary", "SALUTATE1": "Forrest and Mary",
            "SALUTATE2": "Forrest and Mary and Family", "STATE": "IA", "ZIP:CODE": "50010-0000",
            "PHONE": "(515)-555-0000", "MEMBER": "Y", "DATE": TODAY})
rows = after
check_indexes("after the entry screen", rows)

# The address report in zip code order on the printer, then the labels.
app.run("z")
printed = [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]
app.expect_lines("the printed address report", printed,
                 [report_line(v, [v["STREET"][:15], v["CITY"][:10]]) for v in order(rows, "ZIP:CODE")])
screen = app.run("l")
labels = []
for v in order(rows, "ZIP:CODE"):
    labels += [f"{v['SALUTATE1'].strip()} {v['LNAME'].strip()}", v["STREET"].rstrip(),
               f"{v['CITY'].strip()}, {v['STATE']} {v['ZIP:CODE']}", "", ""]
printed = [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]
app.expect("the labels", printed[1:], labels)
app.expect("the screen while the labels print", [l for l in screen if "Powers" in l or "Box" in l], [])
app.expect_lines("the counts with the new family", app.run("c"), counts(rows))

# A family removed for good; both indexes follow the packed file.
gone = rows[0]["LNAME"].strip()
kept = rows[1:]
app.expect_lines("removing", app.run(f"r{gone}{{Enter}}"), [f"Removed {gone}, {len(kept):3d} families left"])
rows = families()
app.expect("MAILLIST.DBF after removing", rows, kept)
check_indexes("after removing", rows)
app.expect_lines("removing no one", app.run("rNobody{Enter}"), ["No family Nobody"])
app.finish()
