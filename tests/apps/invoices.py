#!/usr/bin/env python3
"""Invoicing (invoices/INVOICE.PRG) on a copy of the real inventory and
accounts folder: the next invoice number and the gross sales come from
INVNMBR.MEM, which the folder holds in the older fixed-table memory-file
layout; the customer and the item are found through their indexes in two
work areas; stock, account balance and ledger follow the sale; the invoice
is printed with @ SAY to the printer; SAVE writes the memory file back for
the next invoice. A customer, an item or a quantity the files cannot serve
changes nothing. Expectations come from the data files; the old memory
file's three values were read by hand from its bytes (below)."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, mem_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "sigm221-inventory", os.path.join(os.path.dirname(__file__), "invoices"), "INVOICE.PRG")
TODAY = "03/05/87"
FILES = ("INVENTY.DBF", "ACCOUNTS.DBF", "LEDGER.DBF", "LEDGER.NDX", "INVNMBR.MEM")

# INVNMBR.MEM as written: slots of 16 bytes (name, type, width, offset into
# the value area at 0x400, 0x64, decimals). INV:NO (C, 7) points at 0x463,
# a length byte 7 before "  85148"; MEM:TERMS (C, 8) at 0x427 before
# "NET 30  "; GSALES (N, 2 decimals) at 0x40B, six zero bytes: 0.
with open(app.path("INVNMBR.MEM"), "rb") as f:
    old = f.read()
app.expect("the old memory file as read by hand", (old[0x464:0x46B], old[0x428:0x430], old[0x40B:0x411]),
           (b"  85148", b"NET 30  ", bytes(6)))
memory = {"INV:NO": "  85148", "MEM:TERMS": "NET 30  ", "GSALES": Decimal("0.00")}


def table(name):
    return [v for _, v in dbf_read(app.path(name))[1]]


def place(*parts):
    line = ""
    for column, text in parts:
        line = line.ljust(column) + text
    return line.rstrip()


def invoice(account, cat, qty):
    global memory
    items, accounts, ledger = table("INVENTY.DBF"), table("ACCOUNTS.DBF"), table("LEDGER.DBF")
    item = next(v for v in items if v["CAT:NO"].strip() == cat)
    customer = next(v for v in accounts if v["ACCNT:NO"].strip() == account)
    number_text = f"{int(memory['INV:NO']) + 1:7d}"
    amount = qty * number(item["SELL:PR"])
    screen = app.run(f"{account}{{Enter}}{cat}{{Enter}}{qty}{{Enter}}")
    label = f"invoice {number_text.strip()}"
    app.expect_lines(label, screen, [f"                         INVOICE{number_text}", customer["BILL:NM"].rstrip(),
                                     f"{customer['BILL:CTY'].strip()}, {customer['BILL:ST']}",
                                     f"Invoice{number_text} for  {amount:.2f} saved"])
    item.update({"ON:HAND": f"{int(item['ON:HAND']) - qty:3d}", "TO:DATE": f"{int(item['TO:DATE']) + qty:5d}"})
    app.expect(f"INVENTY.DBF after {label}", table("INVENTY.DBF"), items)
    balance = number(customer["BALANCE"]) + amount
    customer["BALANCE"] = f"{balance:10.2f}"
    app.expect(f"ACCOUNTS.DBF after {label}", table("ACCOUNTS.DBF"), accounts)
    ledger.append({"ACCNT:NO": account.ljust(8), "DATE": TODAY, "DETAIL": f"INVOICE{number_text}".ljust(15),
                   "DEBIT": f"{amount:8.2f}", "CREDIT": " " * 8, "RBALANCE": f"{balance:8.2f}"})
    app.expect(f"LEDGER.DBF after {label}", table("LEDGER.DBF"), ledger)
    app.expect(f"LEDGER.NDX after {label}", ndx_entries(app.path("LEDGER.NDX")),
               sorted((v["ACCNT:NO"], r) for r, v in enumerate(ledger, 1)))
    memory = {"INV:NO": number_text, "MEM:TERMS": "NET 30  ", "GSALES": memory["GSALES"] + amount}
    saved = mem_read(app.path("INVNMBR.MEM"))
    app.expect(f"INVNMBR.MEM after {label}", {k: saved.get(k) for k in memory}, memory)
    app.expect(f"the sale's variables saved after {label}",
               [saved.get(k) for k in ("MACCOUNT", "MCAT", "MQTY", "MAMOUNT", "MBALANCE")],
               [account, cat, Decimal(qty), amount, balance])
    printed = app.printed().replace("\r", "")
    app.expect(f"the printed {label} ends with EJECT's form feed", printed[-1:], "\f")
    app.expect(f"the printed {label}", [line.rstrip() for line in printed[:-1].split("\n")], [
        "", "", place((50, f"INVOICE{number_text}")), place((50, TODAY)), "", place((5, account)), "",
        place((5, "QTY  ITEM"), (50, "PRICE"), (62, "AMOUNT")),
        place((5, f"{qty:3d}"), (10, item["CAT:NO"] + " " + item["DESCRIPT"]), (48, f"{number(item['SELL:PR']):8,.2f}"),
              (60, "$" * (10 - len(f"{amount:,.2f}")) + f"{amount:,.2f}")),
        "", place((40, "TERMS NET 30"))])


invoice("2561264", "123", 3)
invoice("2561264", "123", 2)


# Orders the files cannot serve end the program and leave every file as it was.
def unchanged(label, keys, shown):
    before = {name: open(app.path(name), "rb").read() for name in FILES}
    app.expect_lines(label, app.run(keys, want_status=0), [shown])
    app.expect(f"the files after {label}", {n: open(app.path(n), "rb").read() for n in FILES}, before)


unchanged("no such account", "9{Enter}", "No account 9")
unchanged("no such item", "2561264{Enter}999{Enter}", "No item 999")
on_hand = int(table("INVENTY.DBF")[0]["ON:HAND"])
unchanged("more than on hand", f"2561264{{Enter}}123{{Enter}}{on_hand + 1}{{Enter}}", f"Only  {on_hand} on hand")
app.finish()
