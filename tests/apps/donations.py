#!/usr/bin/env python3
"""The congregation donations program (donations/*.PRG) on a copy of the
real comm folder: members in name order through NAME.NDX with their gifts
found through the numeric envelope index of the other work area, a gift
recorded across both work areas, a new member numbered from IDDATA.DBF, and
counts and sums with a condition. Every expected line and record is worked
out here from the folder's files."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "comm", os.path.join(os.path.dirname(__file__), "donations"), "DONATE.PRG")
TODAY = "03/05/87"


def rows(name):
    return [v for _, v in dbf_read(app.path(name))[1]]


def env(v):
    return int(number(v["ENV:NO"]))


def totals(members, gifts):
    """One line for each member in last-name order (ties by record), with
    the number and the sum of the gifts of the member's envelope."""
    lines = []
    for v in [members[r] for r in sorted(range(len(members)), key=lambda r: (members[r]["LAST:NAME"], r))]:
        mine = [number(g["AMOUNT"]) for g in gifts if env(g) == env(v)]
        total = sum(mine, Decimal(0))
        lines.append(f"{v['LAST:NAME'][:12]}{v['FIRST:NAME'][:10]}{env(v):4d}{len(mine):3d}{total:9.2f}")
    return lines


def check_indexes(label):
    members, gifts = rows("CONGRE.DBF"), rows("DONATE.DBF")
    for index, table, key in (("NAME.NDX", members, lambda v: v["LAST:NAME"]), ("CENV.NDX", members, env),
                              ("DENV.NDX", gifts, env)):
        app.expect(f"{index} {label}", [r for _, r in ndx_entries(app.path(index))],
                   [r for _, r in sorted((key(v), r) for r, v in enumerate(table, 1))])


members, gifts = rows("CONGRE.DBF"), rows("DONATE.DBF")
app.expect_lines("the totals", app.run("t"), totals(members, gifts))

special = [number(g["AMOUNT"]) for g in gifts if "special" in g["DONATION"]]
# LOCATE goes through the gifts in the order of the envelope index.
over = next(g for g in sorted(gifts, key=env) if number(g["AMOUNT"]) > 50)
app.expect_lines("the summary", app.run("s"), [
    f"Gifts {len(gifts):3d}", f"Total {sum(number(g['AMOUNT']) for g in gifts):9.2f}",
    f"Special {len(special):3d}{sum(special):9.2f}", f"First over 50 from envelope{env(over):4d}"])

# A gift through the envelope number: the member's running total grows and
# the gift joins the other work area's file and its index.
giver = next(r for r, v in enumerate(members) if env(v) == 25)
screen = app.run("g25{Enter}12.50{Enter}{Enter}")
want = [dict(v) for v in members]
want[giver]["DONATIONS"] = f"{number(members[giver]['DONATIONS']) + Decimal('12.50'):8.2f}"
v = want[giver]
app.expect_lines("the gift", screen, [f"{v['FIRST:NAME'].strip()} {v['LAST:NAME'].strip()} now {v['DONATIONS']}"])
app.expect("CONGRE.DBF after the gift", rows("CONGRE.DBF"), want)
app.expect("DONATE.DBF after the gift", rows("DONATE.DBF"),
           gifts + [{"ENV:NO": "  25", "DONATION": "Envelope       ", "AMOUNT": "  12.50", "DATE": TODAY}])
check_indexes("after the gift")
members, gifts = rows("CONGRE.DBF"), rows("DONATE.DBF")
app.expect_lines("the totals with the gift", app.run("t"), totals(members, gifts))
app.expect_lines("no such envelope", app.run("g77{Enter}1{Enter}{Enter}"), ["No envelope  77"])
app.expect("DONATE.DBF after no gift", rows("DONATE.DBF"), gifts)

# A new member takes the next number.
nextid = int(number(rows("IDDATA.DBF")[0]["IN:NUMBER"])) + 1
screen = app.run("nsmith{Enter}Ann{Enter}Towson{Enter}md101")
app.expect_lines("the new member", screen, [f"Member {nextid:4d} is record {len(members) + 1:3d}"])
app.expect("IDDATA.DBF after the new member", rows("IDDATA.DBF"), [{"IN:NUMBER": f"{nextid:5d}"}])
after = rows("CONGRE.DBF")
app.expect("the members before", after[:len(members)], members)
new = after[len(members)] if len(after) > len(members) else {}
app.expect("the new member's record", {k: new.get(k, "").strip() for k in ("LAST:NAME", "FIRST:NAME", "CITY", "STATE",
                                                                          "ENV:NO", "MEMID")},
           {"LAST:NAME": "Smith", "FIRST:NAME": "Ann", "CITY": "Towson", "STATE": "MD", "ENV:NO": "101",
            "MEMID": str(nextid)})
check_indexes("after the new member")
app.expect_lines("the totals with the new member", app.run("t"), totals(after, gifts))
app.finish()
