#!/usr/bin/env python3
"""Writes the database fixtures of the db_* end-to-end cases: the files/
each case starts with and the expect/ files it must leave.

The expected files are built here from the file format itself (header,
records, 0x1A to the end of the sector), not taken from a run, so a case
fails when the run-time writes anything else. Run it after changing a
fixture; it rewrites only the db_* cases' files/ and expect/ entries.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.dirname(HERE)
RUN_DATE = (3, 5, 87)  # ZEV_DATE=1987-03-05 in the case runner, month first


def header(fields, count, date=(1, 2, 80), stored_length=None, version=2, terminator=True):
    """The 521 header bytes: fields are (name, type, length, decimals)."""
    length = 1 + sum(f[2] for f in fields)
    h = bytearray(521)
    h[0] = version
    struct.pack_into("<H", h, 1, count)
    h[3:6] = bytes(date)
    struct.pack_into("<H", h, 6, length if stored_length is None else stored_length)
    for i, (name, ftype, flen, fdec) in enumerate(fields):
        d = 8 + 16 * i
        h[d:d + len(name)] = name.encode()
        h[d + 11] = ord(ftype)
        h[d + 12] = flen
        h[d + 15] = fdec
    if terminator:
        h[8 + 16 * len(fields)] = 0x0D
    return h


def record(fields, values, deleted=False):
    out = bytearray(b"*" if deleted else b" ")
    for (name, ftype, flen, fdec), v in zip(fields, values):
        v = v if isinstance(v, bytes) else str(v).encode()
        if ftype == "N":
            v = v.rjust(flen)
        out += v.ljust(flen)[:flen]
    return bytes(out)


def dbf(fields, rows, pad=True, **kw):
    """A file as the system writes it: header, records, 0x1A and, when
    padded, 0x1A to the end of the last sector."""
    data = bytearray(header(fields, len(rows), **kw))
    for r in rows:
        data += r
    data += b"\x1a"
    if pad and len(data) % 512:
        data += b"\x1a" * (512 - len(data) % 512)
    return bytes(data)


def put(case, sub, name, data):
    d = os.path.join(E2E, case, sub)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    # db_list: a file the system did not write (not padded, stored record
    # length wrong) is listed as stored and left byte for byte unchanged.
    cust = [("NAME", "C", 8, 0), ("AMOUNT", "N", 7, 2), ("PAID", "L", 1, 0), ("CITY", "C", 6, 0)]
    rows = [
        record(cust, ["ALICE", "12.50", "T", "OSLO"]),
        record(cust, ["BOB", "-3.00", "F", "RIGA"], deleted=True),
        record(cust, ["CAROL", "1234.56", "y", "TURKU"]),
    ]
    data = dbf(cust, rows, pad=False, stored_length=99)
    put("db_list", "files", "CUST.DBF", data)
    put("db_list", "expect", "CUST.DBF", data)

    # db_append: two blank records appended and filled; the header gets the
    # count, the run's date and the computed record length; 0x1A to 1024.
    new = [("NAME", "C", 5, 0), ("AMOUNT", "N", 6, 2), ("PAID", "L", 1, 0)]
    start = bytes(header(new, 0, stored_length=0)) + b"\x1a"
    put("db_append", "files", "NEW.DBF", start)
    rows = [record(new, ["AB", "123.45", " "]), record(new, ["ABCDE", "******", "T"])]
    put("db_append", "expect", "NEW.DBF", dbf(new, rows, date=RUN_DATE))

    # db_mark: only deletion marks change, so the date of last update stays.
    num = [("NUM", "N", 3, 0), ("TEXT", "C", 4, 0)]
    before = [record(num, [i, "R%d" % i], deleted=(i == 2)) for i in (1, 2, 3)]
    after = [record(num, [i, "R%d" % i], deleted=(i in (1, 3))) for i in (1, 2, 3)]
    put("db_mark", "files", "MARK.DBF", dbf(num, before))
    put("db_mark", "expect", "MARK.DBF", dbf(num, after))

    # db_moves: ten records, read only.
    ten = dbf(num, [record(num, [i, "R%d" % i]) for i in range(1, 11)])
    put("db_moves", "files", "TEN.DBF", ten)
    put("db_moves", "expect", "TEN.DBF", ten)

    # db_status_report: SECONDARY read only, PRIMARY gets one record.
    put("db_status_report", "files", "TEN.DBF", ten)
    put("db_status_report", "expect", "TEN.DBF", ten)
    put("db_status_report", "files", "NEW.DBF", start)
    put("db_status_report", "expect", "NEW.DBF",
        dbf(new, [record(new, ["XY", "2.50", " "])], date=RUN_DATE))

    # db_skip_deleted: records 1, 2 and 5 deleted; and a file all deleted.
    five = dbf(num, [record(num, [i, "R%d" % i], deleted=i in (1, 2, 5)) for i in range(1, 6)])
    put("db_skip_deleted", "files", "DEL.DBF", five)
    alldel = dbf(num, [record(num, [i, "R%d" % i], deleted=True) for i in range(1, 4)])
    put("db_skip_deleted", "files", "ALLDEL.DBF", alldel)

    # db_linked: five records in PRIMARY, three in SECONDARY with the second
    # deleted.
    put("db_linked", "files", "A.DBF", dbf(num, [record(num, [i, "A%d" % i]) for i in range(1, 6)]))
    put("db_linked", "files", "B.DBF",
        dbf(num, [record(num, [i, "B%d" % i], deleted=i == 2) for i in range(1, 4)]))

    # db_names: names cut to 8 characters and extensions to 3.
    put("db_names", "files", "CUSTOMER.DBF", dbf(num, [record(num, [1, "CUST"])]))
    put("db_names", "files", "DATA.DBF", dbf(num, [record(num, [2, "DATA"])]))

    # db_sum_count: four sales, one of them negative; an empty file; both
    # read only.
    sale = [("NAME", "C", 5, 0), ("AMOUNT", "N", 6, 2), ("QTY", "N", 3, 0)]
    sales = dbf(sale, [record(sale, r) for r in
                       (["A", "1.50", 2], ["B", "2.25", 3], ["C", "-0.75", 10], ["D", "0.10", 0])])
    empty = dbf(sale, [])
    put("db_sum_count", "files", "SALES.DBF", sales)
    put("db_sum_count", "expect", "SALES.DBF", sales)
    put("db_sum_count", "files", "EMPTY.DBF", empty)
    put("db_sum_count", "expect", "EMPTY.DBF", empty)
    # db_sum_not_number: one character field, so that the error message
    # stays on the screen above the status report.
    name = [("NAME", "C", 5, 0)]
    names = dbf(name, [record(name, ["A"]), record(name, ["B"])])
    put("db_sum_not_number", "files", "NAMES.DBF", names)
    put("db_sum_not_number", "expect", "NAMES.DBF", names)


if __name__ == "__main__":
    main()
