#!/usr/bin/env python3
"""Writes STRUCT.DBF, the structure-extended description of the address
book's PEOPLE.DBF, which the application creates with CREATE ... FROM on its
first run. One record a field: FIELD:NAME C 10, FIELD:TYPE C 1, FIELD:LEN N 3,
FIELD:DEC N 3, in the database file layout (521-byte header, then the
records, then 0x1A)."""
import sys

FIELDS = [("NAME", "C", 20, 0), ("PHONE", "C", 12, 0), ("CITY", "C", 15, 0), ("VISITS", "N", 3, 0)]
COLUMNS = [("FIELD:NAME", "C", 10, 0), ("FIELD:TYPE", "C", 1, 0), ("FIELD:LEN", "N", 3, 0), ("FIELD:DEC", "N", 3, 0)]


def main(path):
    length = 1 + sum(c[2] for c in COLUMNS)
    header = bytearray(521)
    header[0] = 2
    header[1:3] = len(FIELDS).to_bytes(2, "little")
    header[3:6] = bytes([1, 1, 80])
    header[6:8] = length.to_bytes(2, "little")
    for i, (name, kind, width, decimals) in enumerate(COLUMNS):
        at = 8 + 16 * i
        header[at:at + len(name)] = name.encode()
        header[at + 11] = ord(kind)
        header[at + 12] = width
        header[at + 15] = decimals
    header[8 + 16 * len(COLUMNS)] = 0x0D
    records = b"".join(b" " + f"{n:<10}{t}{w:3d}{d:3d}".encode() for n, t, w, d in FIELDS)
    with open(path, "wb") as f:
        f.write(bytes(header) + records + b"\x1a")


if __name__ == "__main__":
    main(sys.argv[1])
