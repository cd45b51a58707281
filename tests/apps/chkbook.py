#!/usr/bin/env python3
"""The cheque book (chkbook/*.PRG) on a copy of the real cheque-book folder,
whose files count no records (the codes file still holds many past its
count, the cheques file a record-length word that the fields do not give):
codes added through a numeric index made for them, cheques and a deposit
entered against them in the second work area, a cheque reconciled by
LOCATE, the folder's own forms printing what is outstanding and, after
SORT, TOTAL and APPEND FROM into the analysis file, the spending by code.
Every expectation is worked out here from the files and the keys typed."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "suprckbk", os.path.join(os.path.dirname(__file__), "chkbook"), "CHKBOOK.PRG")


def table(name):
    return [v for _, v in dbf_read(app.path(name))[1]]


def printed():
    return [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]


app.expect("the folder's files count no records",
           [dbf_read(app.original(n))[2] for n in ("CODES.DBF", "CHECKING.DBF", "ANAL.DBF")], [0, 0, 0])

# Codes typed out of order; the index keeps them in number order.
codes = [(95, "Gas"), (61, "Northrop Credit Union"), (74, "Dr. Amin")]
app.run("".join(f"1{c}{{Enter}}{n}{{Enter}}" for c, n in codes) + "0", want_status=0)
want_codes = [{"CODE:NU": f"{c:3d}", "NAME": n.ljust(25), "TAX": " ", "ANALYSIS": " "} for c, n in codes]
app.expect("CODES.DBF", table("CODES.DBF"), want_codes)
app.expect("CODENUM.NDX", [r for _, r in ndx_entries(app.path("CODENUM.NDX"))],
           sorted(range(1, len(codes) + 1), key=lambda r: codes[r - 1][0]))
app.expect_lines("a code already there", app.run(f"1{codes[1][0]}{{Enter}}Other{{Enter}}"),
                 [f"     Code{codes[1][0]:4d} is {codes[1][1]}"])
app.expect("CODES.DBF after a code already there", table("CODES.DBF"), want_codes)

# Cheques and a deposit (number 0); a cheque of an unknown code is refused.
cheques = [(1857, 1207, 61, "Car Loan", Decimal("373.85")), (1858, 1208, 74, "Dr. Amin", Decimal("3")),
           (1859, 1208, 61, "Loan", Decimal("100")), (0, 1209, 95, "Pay", Decimal("500"))]


def entry(num, day, code, what, amount):
    return f"2{num}{{Enter}}{day}{code:03d}{what}{{Enter}}{amount}{{Enter}}"


app.run("".join(entry(*c) for c in cheques) + "0", want_status=0)
rows = [{"CHECK:NUM": f"{n:6d}", "MON:DAY": f"{d:4d}", "CODE:NU": f"{c:3d}", "DISC": w.ljust(30),
         "AMOUNT": f"{a:7.2f}", "RECON": "F", "MOD:REC": "F"} for n, d, c, w, a in cheques]
app.expect("CHECKING.DBF", table("CHECKING.DBF"), rows)
with open(app.path("CHECKING.DBF"), "rb") as f:
    app.expect("the record length in the header", int.from_bytes(f.read(8)[6:8], "little"),
               1 + sum(w for _, _, w, _ in dbf_read(app.path("CHECKING.DBF"))[0]))
app.expect_lines("an unknown code", app.run(entry(1860, 1210, 33, "Nobody", 5)), ["     No code  33"])
app.expect("CHECKING.DBF after an unknown code", table("CHECKING.DBF"), rows)

# A cheque reconciled; one that was never written.
app.expect_lines("reconciling", app.run("31858{Enter}"), ["     Reconciled   1858 Dr. Amin"])
rows[1]["RECON"] = "T"
app.expect("CHECKING.DBF after reconciling", table("CHECKING.DBF"), rows)
app.expect_lines("reconciling no cheque", app.run("39999{Enter}"), ["     No cheque   9999"])

# The outstanding ones on the form of four columns, in the file's order.
app.run("4")
outstanding = [c for c, v in zip(cheques, rows) if v["RECON"] != "T"]
app.expect_lines("the outstanding cheques", printed(),
                 [" " * 8 + f"{n:6d} {c:8d} {w.ljust(35)} {a:10.2f}" for n, _, c, w, a in outstanding] +
                 [" " * 8 + "** TOTAL **",
                  " " * (8 + 6 + 1 + 8 + 1 + 35 + 1) + f"{sum(c[4] for c in outstanding):10.2f}"])

# The analysis: one record a code that has cheques, in code order, named
# from the codes file.
app.run("5")
names = dict(codes)
spent = {}
for _, _, c, _, a in cheques:
    spent[c] = spent.get(c, 0) + a
app.expect("ANAL.DBF", table("ANAL.DBF"),
           [{"CODE:NU": f"{c:3d}", "AMOUNT": f"{spent[c]:7.2f}", "MONTH": "   ", "NAME": names[c].ljust(25),
             "TAX": " ", "ANALYSIS": " "} for c in sorted(spent)])
app.expect_lines("the analysis", printed(),
                 [" " * 8 + f"{c:15d} {names[c].ljust(30)} {spent[c]:10.2f}" for c in sorted(spent)] +
                 [" " * 8 + "** TOTAL **", " " * (8 + 15 + 1 + 30 + 1) + f"{sum(spent.values()):10.2f}"])
app.finish()
