#!/usr/bin/env python3
"""Month-end posting (posting/POSTING.PRG) on a copy of the real lesson
accounts folder: each payment is added into the field of its month, named
through a macro, in the year's record of the totals file found through its
index in the other work area; the number of the last payment posted is kept
in a memory file so that a later run posts only what came after; a payment
entered on a form with a date picture is posted the next time; a year with
no totals record is reported; TOTAL makes the deposits of each day. The
totals, the days and the screens are worked out here from PAYMENTS.DBF and
TOTALPAY.DBF."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, number  # noqa: E402

app = App(sys.argv[1], "tdas", os.path.join(os.path.dirname(__file__), "posting"), "POSTING.PRG")
MONTHS = ["JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER",
          "NOVEMBER", "DECEMBER"]


def payments():
    return [v for _, v in dbf_read(app.path("PAYMENTS.DBF"))[1]]


def totals():
    return [v for _, v in dbf_read(app.path("TOTALPAY.DBF"))[1]]


def post(books, paid):
    """The totals after the payments; the years that have no record."""
    books = [dict(v) for v in books]
    missing = []
    for p in paid:
        year, month = p["DDATE"][6:8], int(p["DDATE"][0:2])
        row = next((v for v in books if v["YEAR"] == year), None)
        if row is None:
            missing.append(year)
            continue
        field = MONTHS[month - 1]
        row[field] = f"{number(row[field]) + number(p['DAMOUNT']):9.2f}"
    return books, missing


def days(paid):
    """TOTAL ON DDATE: one line per run of equal dates, its amounts summed."""
    out = []
    for p in paid:
        if out and out[-1][0] == p["DDATE"]:
            out[-1][1] += number(p["DAMOUNT"])
        else:
            out.append([p["DDATE"], number(p["DAMOUNT"])])
    return out


def after_posting(label, screen, paid, books, missing):
    total = sum((number(p["DAMOUNT"]) for p in paid), Decimal(0))
    august = next(v["AUGUST"] for v in books if v["YEAR"] == "86")
    app.expect_lines(label, screen, [f"No totals for the year {y}" for y in missing] +
                     [f"{len(paid):3d} payments posted, {total:8.2f}"] +
                     [f"{d}  {s:8.2f}" for d, s in days(payments())] + [f"August 1986  {august}"])
    app.expect(f"TOTALPAY.DBF {label}", totals(), books)
    app.expect(f"DAYS.DBF {label}", [(v["DDATE"], number(v["DAMOUNT"])) for _, v in dbf_read(app.path("DAYS.DBF"))[1]],
               [tuple(d) for d in days(payments())])


# The first run posts every payment on file.
paid, books = payments(), totals()
books, missing = post(books, paid)
screen = app.run("y")
app.expect_lines("the first screen", screen, ["          Posting payments after number    0"])
after_posting("after the first posting", screen, paid, books, missing)
app.expect("PAYMENTS.DBF after posting", payments(), paid)

# A payment entered on the form is the only one the next run posts.
before = len(paid)
screen = app.run("a1500Newman{Enter}09058645.5{Enter}")
paid = payments()
app.expect("payments after the form", len(paid), before + 1)
new = paid[-1]
app.expect("the payment from the form", (new["DACCT:NUM"], new["DLNAME"].strip(), new["DDATE"], number(new["DAMOUNT"])),
           ("1500", "Newman", "09/05/86", Decimal("45.5")))
books, missing = post(books, paid[before:])
after_posting("after posting the new payment", screen, paid[before:], books, missing)

# A payment of a year the totals file has no record for.
before = len(paid)
screen = app.run("a1501Oldman{Enter}12308512{Enter}")
paid = payments()
books, missing = post(books, paid[before:])
app.expect("the year missing", missing, ["85"])
after_posting("after posting a year with no totals", screen, paid[before:], books, missing)

# Leaving at once changes nothing and shows where posting would go on.
app.expect_lines("leaving", app.run("n", want_status=0),
                 [f"          Posting payments after number {len(paid):4d}"])
app.expect("TOTALPAY.DBF after leaving", totals(), books)
app.finish()
