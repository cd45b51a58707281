#!/usr/bin/env python3
"""The order desk (stock/*.PRG) on a copy of the real accounting folder:
the firm's name from its memory file, the next invoice number from a second
one restored beside it; orders taken on forms against the price list found
through an index made for it in the second work area, each line priced
less the customer's discount and written to the order file whose fields'
names hold colons, the stock taken off the list; the folder's own stock
valuation form on the printer, before and after; an invoice summed. Every
expectation is worked out here from the files."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, mem_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "dataflow", os.path.join(os.path.dirname(__file__), "stock"), "STOCK.PRG")
TODAY = "03/05/87"


def table(name):
    return [v for _, v in dbf_read(app.path(name))[1]]


def plain(text):
    return str(number(text))


def valuation(label, prices):
    """The form's detail lines: the margin, then code, description, stock,
    cost and their product at the widths the form gives, in code order."""
    app.run("v")
    printed = [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]
    rows = sorted(prices, key=lambda v: v["CODE"])
    want = [(" " + v["CODE"].ljust(10) + " " + v["ITEM"] + " " + plain(v["STOCKED"]).rjust(10) + " " +
             plain(v["LAND:COST"]).rjust(10) + " " +
             f"{number(v['STOCKED']) * number(v['LAND:COST']):10.2f}").rstrip() for v in rows]
    total = sum(number(v["STOCKED"]) * number(v["LAND:COST"]) for v in rows)
    app.expect_lines(label, printed, want + [" ** TOTAL **", " " * 65 + f"{total:10.2f}"])


firm = mem_read(app.original("NAME.MEM"))["LINE1"].strip()
constant = mem_read(app.original("CONSTANT.MEM"))
prices = table("PRICELIS.DBF")
customers = table("NAMELIST.DBF")
invoice = int(constant["PINVNUM"])

app.expect_lines("the menu", app.run(""), ["          " + firm, f"          Next invoice {invoice:5d}"])
valuation("the valuation", prices)
app.expect("PRICODE.NDX", ndx_entries(app.path("PRICODE.NDX")),
           sorted((v["CODE"], r) for r, v in enumerate(prices, 1)))

# An order of two lines for the first customer, its account typed in lower
# case and made upper by the picture.
customer = customers[0]
lines = [(prices[0], 3), (prices[2], 100)]
app.expect("the stock covers the order", all(number(p["STOCKED"]) >= q for p, q in lines), True)
keys = "o" + customer["ACCNUM"].strip().lower() + "{Enter}"
for p, q in lines:
    keys += p["CODE"].strip().lower() + "{Enter}" + f"{q}{{Enter}}"
app.run(keys + "{Enter}{Enter}q", want_status=0)
discount = number(customer["DISCOUNT"])
want = []
for n, (p, q) in enumerate(lines, 1):
    cost = (number(p["COST"]) * q * (100 - discount) / 100).quantize(Decimal("0.01"))
    want.append({"DATE:ORD": TODAY, "ACCNUM": customer["ACCNUM"], "CODE": p["CODE"], "ITEM": p["ITEM"],
                 "COST": f"{cost:9.2f}", "TAX": "T",
                 "S:TAX": f"{(cost * number(p['TAX']) / 100).quantize(Decimal('0.01')):5.2f}",
                 "INVNUM": f"{invoice:5d}", "ORD:NUM": " " * 8, "ITEM:NUM": f"{n:2d}", "INV:DATE": " " * 8,
                 "ORD:COM": " " * 30, "QTY:ORD": f"{q:4d}", "QTY:BACKO": " " * 4, "METH:SHIP": " " * 10,
                 "COST:SHIP": " " * 6, "DISCOUNT": f"{discount:5.2f}", "PACKED": " ", "INVOICED": " ",
                 "SPECIAL": " "})
    p["STOCKED"] = f"{int(number(p['STOCKED'])) - q:4d}"
app.expect("DATAFILE.DBF after the order", table("DATAFILE.DBF"), want)
app.expect("PRICELIS.DBF after the order", table("PRICELIS.DBF"), prices)
app.expect("CONSTANT.MEM after the order", mem_read(app.path("CONSTANT.MEM")),
           dict(constant, PINVNUM=constant["PINVNUM"] + 1))

# More than the stock holds is refused, as is an unknown account; a full
# field ends the form without Enter.
short = prices[1]
account = customers[1]["ACCNUM"].strip()
screen = app.run("o" + account + ("{Enter}" if len(account) < 4 else "") + short["CODE"].strip() + "{Enter}" +
                 f"{int(number(short['STOCKED'])) + 1}{{Enter}}")
app.expect_lines("a line the stock cannot cover", screen, ["     Cannot supply " + short["CODE"].strip()])
app.expect("DATAFILE.DBF after the refused line", table("DATAFILE.DBF"), want)
app.expect("PRICELIS.DBF after the refused line", table("PRICELIS.DBF"), prices)
app.expect_lines("an unknown account", app.run("ozz9{Enter}"), ["     No account ZZ9"])

# The invoice summed, then the stock valued as it now stands.
goods = sum(number(v["COST"]) for v in want)
tax = sum(number(v["S:TAX"]) for v in want)
app.expect_lines("the invoice", app.run(f"i{invoice}{{Enter}}"),
                 [f"     Lines  {len(want):3d}", f"     Goods  {goods:9.2f}", f"     Tax    {tax:9.2f}",
                  f"     Total  {goods + tax:9.2f}"])
valuation("the valuation after the order", prices)
app.finish()
