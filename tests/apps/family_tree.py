#!/usr/bin/env python3
"""The family tree explorer (family_tree/*.PRG) on a copy of the real
genealogy folder: a family name looked up through the name index, a
father's children through the father index in birth order, a person's
stories through the secondary area's index, counts by century, and a new
person entered on a form, after which every open index finds him and the
index that was not open is left as it was. Every expected line is worked
out here from PERSONS.DBF and STORIES.DBF."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "geneolgy", os.path.join(os.path.dirname(__file__), "family_tree"), "TREE.PRG")
_, persons, _ = dbf_read(app.path("PERSONS.DBF"))
_, stories, _ = dbf_read(app.path("STORIES.DBF"))
people = [v for _, v in persons]


def born(v):
    b = f"{int(v['BIRTH:DATE']):8d}"
    return f"{b[4:6]}/{b[6:8]}/{b[0:4]}"


def lookup_lines(name):
    """LOOKUP.PRG: the persons whose upper-cased last name starts with the
    name, in the order of the key !(LAST:NAME+FIRST:NAME), then record."""
    want = name.upper()
    hits = sorted((i for i, v in enumerate(people) if v["LAST:NAME"].upper().startswith(want)),
                  key=lambda i: ((people[i]["LAST:NAME"] + people[i]["FIRST:NAME"]).upper(), i))
    lines = [f"{people[i]['REF:NO']} {people[i]['FIRST:NAME'].strip()} {people[i]['LAST:NAME'].strip()} {born(people[i])}"
             for i in hits]
    return lines + [f"{len(hits):3d} found"]


def children_lines(ref):
    """CHILDREN.PRG: key FATHER:REF+STR(BIRTH:DATE,8), so eldest first."""
    father = next(v for v in people if v["REF:NO"] == ref)
    kids = sorted((i for i, v in enumerate(people) if v["FATHER:REF"] == ref),
                  key=lambda i: (f"{int(people[i]['BIRTH:DATE']):8d}", i))
    lines = [f"Children of {father['FIRST:NAME'].strip()} {father['LAST:NAME'].strip()}"]
    for n, i in enumerate(kids, 1):
        lines.append(f"{n:2d}. {people[i]['FIRST:NAME']}  {int(people[i]['BIRTH:DATE']) // 10000}")
    return lines


# 1: a family name, typed in lower case, through the name index.
screen = app.run("1of normandy{Enter}")
app.expect_lines("lookup of normandy", screen, ["Family name :of normandy"] + lookup_lines("OF NORMANDY"))
screen = app.run("1of bl{Enter}")
app.expect_lines("lookup of the start of a name", screen, lookup_lines("OF BL"))
screen = app.run("1Plantagenet{Enter}")
app.expect_lines("lookup of a name no one has", screen, ["No one by the name PLANTAGENET"])

# 2: the children of the two fathers with the most, and of a childless man.
for father in ("1100", "1108"):
    screen = app.run(f"2{father}{{Enter}}")
    app.expect_lines(f"children of {father}", screen, children_lines(father))
screen = app.run("21113{Enter}")
app.expect_lines("children of a childless man", screen, ["William of England has no children on file"])
screen = app.run("29999{Enter}")
app.expect_lines("children of no one", screen, ["No person 9999"])

# 3: stories, in record order within a person's reference; the first five.
for who in ("1108", "1112", "1101"):
    told = [v["TEXT"].rstrip() for _, v in stories if v["REF:CODE"] == who]
    screen = app.run(f"3{who}{{Enter}}")
    app.expect_lines(f"stories of {who}", screen, told[:5] + [f"{len(told):3d} lines about {who}"])

# 4: counts by century; the mean birth year of the men with exact sums.
lines = []
for year in (1000, 1100):
    low, high = year * 10000, (year + 100) * 10000
    b = sum(1 for v in people if low <= int(v["BIRTH:DATE"]) < high)
    w = sum(1 for v in people if low <= int(v["DEATH:DATE"]) < high and v["SEX"] == "f")
    lines.append(f"{year}s:  {b} born,  {w} women died")
men = [number(v["BIRTH:DATE"]) / 10000 for v in people if v["SEX"] == "m"]
lines.append(f"Mean birth year of the men  {int(sum(men) / len(men))}")
app.expect_lines("centuries", app.run("4"), lines)

# 5: a new person on the form. The picture makes the sex a capital letter.
mother_index = open(app.path("MOTHER.NDX"), "rb").read()
screen = app.run("5112011161114Henry II{Enter}of Anjou{Enter}11330305m")
app.expect_lines("the form", screen, ["     First name :Henry II       :", "     Sex        :M:",
                                      f"Added as record  {len(people) + 1}"])
_, after, count = dbf_read(app.path("PERSONS.DBF"))
app.expect("records after the form", count, len(people) + 1)
new = after[-1][1] if after else {}
app.expect("the new person", [new.get(k, "").strip() for k in ("REF:NO", "FATHER:REF", "MOTHER:REF", "FIRST:NAME",
                                                               "LAST:NAME", "BIRTH:DATE", "SEX")],
           ["1120", "1116", "1114", "Henry II", "of Anjou", "11330305", "M"])
app.expect("the unchanged records", [v for _, v in after[:-1]], people)
people.append(new)
# Each open index holds every record once, in key order, the new one included.
for name, key in (("NAME.NDX", lambda v: (v["LAST:NAME"] + v["FIRST:NAME"]).upper()),
                  ("REF.NDX", lambda v: v["REF:NO"]),
                  ("FATHER.NDX", lambda v: v["FATHER:REF"] + f"{int(v['BIRTH:DATE']):8d}")):
    want = sorted(((key(v), i + 1) for i, v in enumerate(people)))
    app.expect(f"{name} after the form", ndx_entries(app.path(name)), want)
app.expect("MOTHER.NDX, not open, after the form", open(app.path("MOTHER.NDX"), "rb").read(), mother_index)
# A later run finds him through two indexes.
app.expect_lines("lookup after the form", app.run("1of anjou{Enter}"), lookup_lines("OF ANJOU"))
app.expect_lines("children after the form", app.run("21116{Enter}"), children_lines("1116"))
app.finish()
