#!/usr/bin/env python3
"""The order desk (orders/*.PRG) on a copy of the real order and inventory
folder: a customer's orders found through the name index and shown with a
dollar picture, back orders through LOCATE and CONTINUE, totals by state
through SORT and TOTAL, an order shipped with REPLACE, the folder's own
report form printed, finished small orders deleted and packed (the index
rebuilt with them), and the disks below normal stock given an order. What
each screen, the printer and the files must hold is worked out here from
SIG-M.DBF and STOCK.DBF as they stood before each run."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "sigm129-order-inventory", os.path.join(os.path.dirname(__file__), "orders"), "ORDERS.PRG")
TODAY = "03/05/87"


def orders():
    return [v for _, v in dbf_read(app.path("SIG-M.DBF"))[1]]


def by_name(rows):
    """Record numbers in the order of the index key !(LNAME), then record."""
    return sorted(range(1, len(rows) + 1), key=lambda r: (rows[r - 1]["LNAME"].upper(), r))


def dollars(amount):
    """Picture $$,$$9.99: the digits with a comma past a thousand, the leading
    positions filled with $."""
    text = f"{amount:,.2f}"
    return "$" * (9 - len(text)) + text


def place(*parts):
    """A screen line of texts at their columns."""
    line = ""
    for column, text in parts:
        line = line.ljust(column) + text
    return line.rstrip()


# 1: a customer's orders, typed in lower case, through the name index.
rows = orders()
for typed in ("brown", "Leon"):
    mine = [r for r in by_name(rows) if rows[r - 1]["LNAME"].strip().upper().startswith(typed.upper())]
    want = [f"Last name :{typed}"]
    for r in mine:
        v = rows[r - 1]
        want.append(place((0, v["ORDER"]), (11, v["FNAME"].strip() + " " + v["LNAME"]), (50, dollars(number(v["AMT"]))),
                          (62, v["SHIPPED"])))
    want.append(place((40, "Total"), (50, dollars(sum(number(rows[r - 1]["AMT"]) for r in mine)))))
    app.expect_lines(f"orders of {typed}", app.run(f"1{typed}{{Enter}}"), want)
app.expect_lines("orders of no one", app.run("1Zorro{Enter}"), ["No orders for ZORRO"])

# 2: back orders, in index order since LOCATE moves through the open index.
back = [rows[r - 1] for r in by_name(rows) if rows[r - 1]["BACK"] == "Y"]
app.expect_lines("back orders", app.run("2"),
                 ["Back orders"] + [" ".join((v["ORDER"], v["LNAME"][:12], v["STATE"], v["BO:SHIP"], v["REM1"])).rstrip()
                                    for v in back] + [f"{len(back):3d} back orders"])

# 3: totals by state; TOTAL writes one record per state in sorted order.
states = {}
for v in rows:
    states[v["STATE"]] = states.get(v["STATE"], Decimal(0)) + number(v["AMT"])
screen = app.run("3")
finished = sum(1 for v in rows if v["COMP"] == "Y")
app.expect_lines("totals by state", screen,
                 ["State   Amount"] + [f"{s}    {states[s]:9.2f}".rstrip() for s in sorted(states)] +
                 [f"All orders {sum(states.values()):9.2f} of which  {finished} finished"])
_, totals, _ = dbf_read(app.path("STATES.DBF"))
app.expect("STATES.DBF", [(v["STATE"], number(v["AMT"])) for _, v in totals], sorted(states.items()))

# 4: an order shipped; only its record changes.
ship = next(i for i, v in enumerate(rows) if v["BACK"] == "Y")
typed = rows[ship]["ORDER"].strip()
screen = app.run(f"4{typed}{{Enter}}")
app.expect_lines("shipping", screen, [f"Shipped order {rows[ship]['ORDER']} of {rows[ship]['LNAME'].strip()}",
                                      f"Amount    {number(rows[ship]['AMT']):8,.2f}"])
want = [dict(v) for v in rows]
want[ship].update(SHIPPED=TODAY, COMP="Y", BACK="N", DAYU=TODAY)
rows = orders()
app.expect("SIG-M.DBF after shipping", rows, want)
app.expect_lines("shipping no order", app.run("4999{Enter}"), ["No order       999"])

# 5: the folder's report form on the printer, in index order.
app.run("5")
printed = [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]
app.expect_lines("the printed order list", printed,
                 ["LASTNAME            ZIP     COMP BACK ENTERED  SHIPPED     AMOUNT".join((" ", ""))] +
                 [(" " + v["LNAME"] + v["ZIP"] + "    " + v["COMP"] + "    " + v["BACK"] + "   " + v["ENTERED"] + " " +
                   v["SHIPPED"] + "  " + f"{number(v['AMT']):8.2f}").rstrip() for v in (rows[r - 1] for r in by_name(rows))])

# 6: finished orders under ten dollars are deleted and packed away; the
# index is rebuilt over the records that are left.
kept = [v for v in rows if not (v["COMP"] == "Y" and number(v["AMT"]) < 10)]
gone = len(rows) - len(kept)
app.expect_lines("removing", app.run("6"), [f"{gone:3d} orders removed, {len(kept):3d} left"])
_, after, count = dbf_read(app.path("SIG-M.DBF"))
app.expect("SIG-M.DBF after PACK", ([v for _, v in after], count), (kept, len(kept)))
app.expect("ORDERS.NDX after PACK", ndx_entries(app.path("ORDERS.NDX")),
           [(kept[r - 1]["LNAME"].upper(), r) for r in by_name(kept)])
app.expect_lines("orders of a customer after PACK", app.run("1Smith{Enter}"),
                 [place((0, v["ORDER"]), (11, v["FNAME"].strip() + " " + v["LNAME"]), (50, dollars(number(v["AMT"]))),
                        (62, v["SHIPPED"])) for v in kept if v["LNAME"].startswith("Smith")])

# 7: the disks below their normal stock.
_, stock, _ = dbf_read(app.path("STOCK.DBF"))
want = []
for _, v in stock:
    v = dict(v)
    if number(v["OPEN:INV"]) < number(v["NORM:STK"]):
        v.update({"ORDER": f"{int(number(v['NORM:STK']) - number(v['OPEN:INV'])):3d}", "CHANGE1": "T", "DAYCH1": TODAY})
    want.append(v)
screen = app.run("7")
first = next(v for v in want if number(v["ORDER"]) > 0)
app.expect_lines("restocking", screen, [
    f"First to order: disk  {first['DISK']} {first['LINE1'].strip()}",
    f"{sum(1 for v in want if v['CHANGE1'] in 'TtYy'):3d} disks to order, "
    f"{int(sum(number(v['ORDER']) for v in want)):5d} copies;  {int(sum(number(v['OPEN:INV']) for v in want))} on hand"])
app.expect("STOCK.DBF after restocking", [v for _, v in dbf_read(app.path("STOCK.DBF"))[1]], want)
app.finish()
