#!/usr/bin/env python3
"""The chequing account (checkbook/*.PRG) on a copy of the real checkbook
folder, whose database counts no records while its four indexes still hold
entries past the count: REINDEX rebuilds them from their own key
expressions; a cheque and a deposit are entered on a form of memory
variables, the running balance and the code's sub-account kept in the
folder's memory file (the variable named through a macro, as the file's
ACCT variable shows its programs did) and in the sub-account database found
through its index; a cheque is cleared through the numeric index; the
folder's own reconciliation form prints what is outstanding. Every
expectation is worked out here from the files."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, mem_read, ndx_entries, number  # noqa: E402

app = App(sys.argv[1], "checksdb", os.path.join(os.path.dirname(__file__), "checkbook"), "CHECKBK.PRG")
TODAY = "03/05/87"
INDEXES = ("CHECKS.NDX", "NUM.NDX", "CODE.NDX", "TYPE.NDX")


def checks():
    return [v for _, v in dbf_read(app.path("CHECKS.DBF"))[1]]


def subaccounts():
    return [v for _, v in dbf_read(app.path("SUBACCT.DBF"))[1]]


def dollars(amount):
    """Picture $$$,$$9.99, for amounts whose sign fits beside the digits."""
    text = f"{amount:,.2f}"
    return "$" * (10 - len(text)) + text


def balance_line(memory):
    return f"                    Balance   {dollars(memory['MBALANCE'])}"


def check_indexes(label, rows):
    """Each index holds one entry per record and none past the count; the
    character keys are the records' own."""
    keys = {"CHECKS.NDX": lambda v: v["DATE"][6:8] + v["DATE"][0:5], "CODE.NDX": lambda v: v["CODE"],
            "TYPE.NDX": lambda v: v["TYPE"]}
    for name in INDEXES:
        entries = ndx_entries(app.path(name))
        if name in keys:
            app.expect(f"{name} {label}", entries, sorted((keys[name](v), r) for r, v in enumerate(rows, 1)))
        else:
            app.expect(f"{name} {label}", sorted(r for _, r in entries), list(range(1, len(rows) + 1)))


# The indexes rebuilt; Q saves the memory variables as they were, with the
# menu's own two changed.
memory = mem_read(app.path("CHECKS.MEM"))
subs = subaccounts()


def key_expression(name):
    with open(app.path(name), "rb") as f:
        return f.read(512)[10:].split(b"\0")[0]


heads = {name: key_expression(name) for name in INDEXES}
app.expect_lines("the menu", app.run("rq", want_status=0), [balance_line(memory)])
check_indexes("after REINDEX", [])
app.expect("the key expressions after REINDEX", {n: key_expression(n) for n in INDEXES}, heads)
memory.update(MQMORE=False, MQCOMMAND="Q")
app.expect("CHECKS.MEM after the first run", mem_read(app.path("CHECKS.MEM")), memory)


def enter(label, keys, date, num, kind, code, what, amount):
    """A transaction entered and the program left with Q: the record, the
    memory variables, the sub-account and the indexes that must follow."""
    global memory, subs
    before = checks()
    signed = -amount if kind == "CHEK" else amount
    screen = app.run(keys, want_status=0)
    app.expect_lines(label, screen, [balance_line(dict(memory, MBALANCE=memory["MBALANCE"] + signed))])
    rows = checks()
    balance = memory["MBALANCE"] + signed
    want = dict(DATE=date, NUM=f"{num:3d}", TYPE=kind.ljust(4), CODE=code, VER="F", DESCRIP=what.ljust(32),
                AMOUNT=f"{signed:8.2f}", BALANCE=f"{balance:8.2f}")
    app.expect(f"CHECKS.DBF {label}", rows, before + [want])
    memory.update(MBALANCE=balance, MDATE=date, MNUM=Decimal(num), MTYPE=kind.ljust(4), MCODE=code,
                  MDESCRIP=what.ljust(32), MAMOUNT=signed, ACCT=code + "SUBBAL", MQCOMMAND="Q")
    memory[code + "SUBBAL"] += signed
    memory["MQMODE"] = next(v["NAME"].strip() for v in subs if v["CODE"] == code)
    if kind == "CHEK":
        memory["LNUM"] = Decimal(num)
    app.expect(f"CHECKS.MEM {label}", mem_read(app.path("CHECKS.MEM")), memory)
    for v in subs:
        if v["CODE"] == code:
            v["SUBBAL"] = f"{number(v['SUBBAL']) + signed:8.2f}"
    app.expect(f"SUBACCT.DBF {label}", subaccounts(), subs)
    check_indexes(label, rows)


# A cheque with the date and number the form offers (today, the last
# cheque's number + 1), then a deposit with both typed.
enter("after a cheque", "e{Enter}{Enter}{Enter}aGroceries{Enter}45.67{Enter}xq", TODAY, int(memory["LNUM"]) + 1,
      "CHEK", "A", "Groceries", Decimal("45.67"))
enter("after a deposit", "e0306870{Enter}dep jPaycheck{Enter}1200{Enter}xq", "03/06/87", 0, "DEP", "J", "Paycheck",
      Decimal("1200"))

# A code with no sub-account enters nothing.
before = checks()
app.expect_lines("a bad code", app.run("e{Enter}{Enter}{Enter}kBad{Enter}1{Enter}"),
                 ["     No sub-account K, nothing entered"])
app.expect("CHECKS.DBF after a bad code", checks(), before)

# The first cheque cleared through the numeric index; no cheque 7.
rows = checks()
first = next(r for r, v in enumerate(rows) if v["TYPE"] == "CHEK")
app.expect_lines("clearing", app.run(f"v{int(rows[first]['NUM'])}{{Enter}}"),
                 [f"Cleared  {rows[first]['NUM']} {rows[first]['DESCRIP'].strip()}  {rows[first]['AMOUNT']}"])
rows[first]["VER"] = "T"
app.expect("CHECKS.DBF after clearing", checks(), rows)
app.expect_lines("clearing no cheque", app.run("v7{Enter}"), ["No cheque  7"])

# The sub-accounts, named by the memory file's variables.
screen = app.run("s")
want = []
for v in subs:
    spent = number(v["SUBBAL"])
    want.append(f"     {v['CODE']} {memory[v['CODE'] + 'NAME']}".ljust(25) + f"{spent:,.2f}".rjust(9) +
                " " * 6 + f"{number(v['ALLOC']) + spent:,.2f}".rjust(9))
cheques = sum(number(v["AMOUNT"]) for v in rows if v["TYPE"] == "CHEK")
app.expect_lines("the summary", screen, want + ["     Cheques".ljust(25) + f"{cheques:,.2f}".rjust(9)])

# The outstanding transactions on the printer, in the date index's order.
app.run("o")
printed = [line.rstrip() for line in app.printed().replace("\r", "").split("\n")]


def plain(text):
    return str(number(text))


open_rows = sorted((v for v in rows if v["VER"] != "T"), key=lambda v: v["DATE"][6:8] + v["DATE"][0:5])
app.expect_lines("the outstanding transactions", printed,
                 [(" " + " ".join((v["DATE"], plain(v["NUM"]).rjust(5), v["TYPE"].ljust(5), v["CODE"], v["DESCRIP"],
                                   plain(v["AMOUNT"]).rjust(9), plain(v["BALANCE"]).rjust(9)))).rstrip()
                  for v in open_rows] +
                 [" ** TOTAL **", " " * 57 + f"{sum(number(v['AMOUNT']) for v in open_rows):9.2f}"])
app.finish()
