#!/usr/bin/env python3
"""Builds fuzz seeds from assembled programs: each directory given holds a
ZEV.OV1 and a ZEV.OV2; the seed is the code length, the code, the literals."""
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, d in enumerate(sys.argv[2:]):
    code = open(os.path.join(d, "ZEV.OV1"), "rb").read()[:65535]
    lit = open(os.path.join(d, "ZEV.OV2"), "rb").read()
    with open(os.path.join(out, f"seed{i:03d}"), "wb") as f:
        f.write(len(code).to_bytes(2, "little") + code + lit)
