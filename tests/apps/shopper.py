#!/usr/bin/env python3
"""The grocery shopper (shopper/*.PRG) on a copy of the real dbshop30
folder, whose files have lower-case names: the menu box drawn from the
characters kept in graphics.mem, items put on the list through an index the
program builds with INDEX ON, the folder's report form over what is to be
bought, the list sorted by aisle with SORT, an item added and one removed
with DELETE and PACK, and a store added to the empty stores file. Every
expected line and record is worked out here from the folder's files."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, mem_read, ndx_entries  # noqa: E402

app = App(sys.argv[1], "dbshop30", os.path.join(os.path.dirname(__file__), "shopper"), "SHOPPER.PRG")


def items():
    return [v for _, v in dbf_read(app.path("gbase.dbf"))[1]]


def by_item(rows):
    return [rows[r] for r in sorted(range(len(rows)), key=lambda r: (rows[r]["ITEM"], r))]


def report(rows):
    """Detail lines of standard.frm: the default margin of 8, then aisle in
    7, item and comments in 20 and the coupon in 7, each followed by one
    space, for the items to buy in index order."""
    return [(" " * 8 + " ".join([v["AISLE"].ljust(7), v["ITEM"], v["COMMENTS"], v["COUPON"].ljust(7)])).rstrip()
            for v in by_item(rows) if v["BUY"] in "TtYy"]


def check_index(label):
    rows = items()
    app.expect(f"ITEMS.NDX {label}", ndx_entries(app.path("ITEMS.NDX")),
               sorted((v["ITEM"], r) for r, v in enumerate(rows, 1)))


gr = mem_read(app.original("graphics.mem"))
rows = items()
app.expect_lines("the menu box", app.run(""), [
    " " * 10 + gr["GR:LTC"] + gr["GR:LINE"][:40] + gr["GR:RTC"],
    " " * 10 + gr["GR:LBC"] + gr["GR:LINE"][:40] + gr["GR:RBC"]])
screen = app.run("l")
app.expect("the report of an empty list", [l for l in screen if l.startswith(" " * 8) and "APPLES" in l], [])
app.expect_lines("the report's title", screen, [" " * 29 + "dBASE  SHOPPER", " " * 26 + "G R O C E R Y  L I S T",
                                                "Items to buy:   0"])
check_index("built by the program")

# Two items on the list: the pictures place the digits of aisle and coupon.
screen = app.run("bappl{Enter}0120050ripe{Enter}")
apples = next(r for r, v in enumerate(rows) if v["ITEM"].startswith("APPL"))
app.expect_lines("the item found", screen, [f"Item     {rows[apples]['ITEM']}".rstrip(), "Aisle    :012:",
                                            "Coupon   :00.50:"])
app.run("bmilk{Enter}0030125{Enter}")
milk = next(r for r, v in enumerate(rows) if v["ITEM"].strip() == "MILK")
want = [dict(v) for v in rows]
want[apples].update(AISLE="012", COUPON="00.50", COMMENTS="ripe".ljust(20), BUY="T")
want[milk].update(AISLE="003", COUPON="01.25", BUY="T")
rows = items()
app.expect("gbase.dbf with two items to buy", rows, want)
app.expect_lines("no such item", app.run("bzzz{Enter}"), ["No item ZZZ"])
app.expect("gbase.dbf after no item", items(), want)

app.expect_lines("the list", app.run("l"), report(rows) + ["Items to buy:   2"])
bought = sorted((v["AISLE"], r) for r, v in enumerate(rows) if v["BUY"] == "T")
lines = []
for aisle, r in bought:
    lines += [f"Aisle {aisle}", "   " + rows[r]["ITEM"].strip()]
saved = sum(Decimal(rows[r]["COUPON"]) for _, r in bought)
app.expect_lines("aisle by aisle", app.run("s"), lines + [f"Coupons save {saved:6.2f}"])
sorted_rows = [v for _, v in dbf_read(app.path("BYAISLE.DBF"))[1]]
app.expect("BYAISLE.DBF in aisle order", [v["AISLE"] for v in sorted_rows], sorted(v["AISLE"] for v in rows))
app.expect("BYAISLE.DBF holds every item", sorted(map(sorted, (v.items() for v in sorted_rows))),
           sorted(map(sorted, (v.items() for v in rows))))

# An item added through the index (a blank record leaves its logical field
# blank), then one removed for good.
screen = app.run("akiwi{Enter}007")
app.expect_lines("the item added", screen, [f"KIWI is item {len(rows) + 1:3d}"])
after = items()
app.expect("gbase.dbf after the item added", after[:len(rows)], rows)
app.expect("the item added", {k: v.strip() for k, v in after[-1].items()} if len(after) > len(rows) else {},
           {"ITEM": "KIWI", "COMMENTS": "", "AISLE": "007", "COUPON": "", "BUY": ""})
rows = after
check_index("after the item added")
gone = next(r for r, v in enumerate(rows) if v["ITEM"].startswith("ARTICH"))
kept = rows[:gone] + rows[gone + 1:]
app.expect_lines("removing", app.run("rartich{Enter}"), [f"Removed ARTICH, {len(kept):3d} items left"])
app.expect("gbase.dbf after removing", items(), kept)
check_index("after removing")

# The stores file is the folder's own lower-case one.
app.expect_lines("a store added", app.run("n1Corner Market{Enter}"), [" 1 stores"])
app.expect("stores.dbf after the store added", dbf_read(app.path("stores.dbf"))[1],
           [(False, {"STORENO": "1", "STORENAME": "Corner Market".ljust(30)})])
app.expect("the files of the folder", sorted(n for n in os.listdir(app.dir) if n.lower().endswith(".dbf")),
           ["BYAISLE.DBF", "gbase.dbf", "stores.dbf"])
app.finish()
