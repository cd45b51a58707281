#!/usr/bin/env python3
"""The property manager (property/*.PRG) on a copy of the real property
folder, whose tenant index CODEA.NDX is stale (from the eighth unit on its
entries point one record off): a look-up through it follows the file as it
stands, REINDEX rebuilds it from its key, and the look-up then finds the
unit's own record with its building through the second work area; the
month's rent is posted over the index with DO WHILE and SKIP; the watched
tenants are found by LOCATE and CONTINUE; the rent roll counts and sums by
a condition made by macro; the phone list takes a name on a form with
pictures, loses one found by FIND, DELETE and PACK, and is listed through
its own index and one made on the zip code, switched by SET INDEX TO. Every expectation is worked out here from the
files."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "sigm199-property-mgmt", os.path.join(os.path.dirname(__file__), "property"),
          "PROPERTY.PRG")


def tenants():
    return [v for _, v in dbf_read(app.path("TENANT.DBF"))[1]]


building = dbf_read(app.path("BUILD.DBF"))[1][0][1]
rows = tenants()


def money(amount, width):
    return f"{amount:,.2f}".rjust(width)


def look_up(label, keys, v):
    screen = app.run(keys)
    app.expect_lines(label, screen, [
        f"     Tenant   {v['TENANT'].strip()}".rstrip(),
        f"     Unit     {v['TUNIT'].strip()}, {building['BADDR'].strip()}",
        "     Rent     " + money(number(v["TRENT"]), 8),
        "     Owing    " + money(number(v["TRENTD"]), 8),
        f"     Remit to {building['REMIT'].strip()}, {building['REMITC'].strip()}"])


# Through the stale index the code of the eighth unit leads to the record
# its entry names, not to the eighth record.
stale = ndx_entries(app.original("CODEA.NDX"))
code = rows[7]["BCODE"]
pointed = next(r for k, r in stale if k == code)
app.expect("the stale entry", pointed != 8, True)
look_up("a look-up through the stale index", f"t{code}", rows[pointed - 1])

look_up("a look-up after REINDEX", f"rt{code}", rows[7])
app.expect("CODEA.NDX after REINDEX", ndx_entries(app.path("CODEA.NDX")),
           sorted((v["BCODE"], r) for r, v in enumerate(rows, 1)))
app.expect_lines("no such unit", app.run("t01099"), ["     No tenant 01099"])

# The watched tenants, in the index's order, which now is the file's.
watched = [v for v in rows if v["WATCHIT"] in ("T", "t", "Y", "y")]
app.expect("some tenants watched", len(watched) > 1, True)
app.expect_lines("the watch list", app.run("w"),
                 [(f"     {v['BCODE']} {v['TENANT'][:20]} " + money(number(v["TRENTD"]), 8) + "  " +
                   v["TNOTES"]).rstrip() for v in watched] + ["     End of the list"])


def roll(label, rows):
    want = []
    for kind in "RPC":
        let = [v for v in rows if v["TTYPE"] == kind]
        want.append(f"     {kind}{len(let):4d}" + money(sum(number(v["TRENT"]) for v in let), 11) +
                    money(sum(number(v["TRENTD"]) for v in let), 12))
    want.append("     Empty" + f"{sum(v['TTYPE'] == ' ' for v in rows):4d}")
    app.expect_lines(label, app.run("s"), want)


roll("the rent roll", rows)

# The month's rent posted: each let unit owes its rent and charges more and
# is marked posted; the empty unit is left as it was.
charged, count = 0, 0
for v in rows:
    if v["TTYPE"] != " ":
        charge = number(v["TRENT"]) + number(v["TRENTE"]) + number(v["TRENTM"])
        v["TRENTD"] = f"{number(v['TRENTD']) + charge:7.2f}"
        v["POSTED"] = "T"
        charged, count = charged + charge, count + 1
app.expect_lines("posting", app.run("p"), [f"     Posted to {count:3d} tenants",
                                           "     Charged   " + money(charged, 9)])
app.expect("TENANT.DBF after posting", tenants(), rows)
app.expect("CODEA.NDX after posting", ndx_entries(app.path("CODEA.NDX")),
           sorted((v["BCODE"], r) for r, v in enumerate(rows, 1)))
roll("the rent roll after posting", rows)


def phones():
    return [v for _, v in dbf_read(app.path("PHONE.DBF"))[1]]


def phone_list(label, rows):
    by_name = sorted(rows, key=lambda v: v["NAME"].upper())
    by_zip = sorted(rows, key=lambda v: v["ZIP"])
    app.expect_lines(label, app.run("nl"),
                     ["     " + v["NAME"][:24] + v["OFFPHONE"] for v in by_name] +
                     [f"     {v['ZIP']} {v['CITY'].strip()}, {v['STATE']}" for v in by_zip])
    app.expect(f"PHONE.NDX {label}", ndx_entries(app.path("PHONE.NDX")),
               sorted((v["NAME"].upper(), r) for r, v in enumerate(rows, 1)))


book = phones()
phone_list("the phone list", book)
book.append(dict({k: " " * len(v) for k, v in book[0].items()}, NAME="Ann Baker".ljust(40),
                 OFFPHONE="(201) 555-1234", CITY="Newark".ljust(18), STATE="NJ", ZIP="07102".ljust(10)))
app.run("naAnn Baker{Enter}2015551234Newark{Enter}nj07102q", want_status=0)
app.expect("PHONE.DBF after adding", phones(), book)
phone_list("the phone list after adding", book)
gone = next(v for v in book if v["NAME"].upper().startswith("LEE"))
app.expect_lines("removing", app.run("nrlee{Enter}"), ["     Removed " + gone["NAME"].strip()])
book.remove(gone)
app.expect("PHONE.DBF after removing", phones(), book)
app.expect("the record count after PACK", dbf_read(app.path("PHONE.DBF"))[2], len(book))
app.expect_lines("removing no one", app.run("nrzz{Enter}"), ["     Not in the list"])
app.expect("PHONE.DBF after removing no one", phones(), book)
phone_list("the phone list after removing", book)
app.expect_lines("quitting", app.run("q", want_status=0), [])
app.finish()
