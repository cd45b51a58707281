#!/usr/bin/env python3
"""Builds the seed directory of one fuzz target from the files given:
a .dcs program is assembled (in its own directory, with the dcasm given) and
becomes a program target's input, the code length in two bytes, the code and
the literals; any other file is a seed as it is.

  make_seeds.py DCASM OUT_DIR FILE..."""
import os
import shutil
import subprocess
import sys
import tempfile

dcasm, out, files = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
made = 0
for i, path in enumerate(files):
    target = os.path.join(out, f"seed{i:03d}-{os.path.basename(os.path.dirname(path))}")
    if not path.endswith(".dcs"):
        shutil.copyfile(path, target)
        made += 1
        continue
    with tempfile.TemporaryDirectory() as tmp:
        # Cases that test the assembler's own errors give no program.
        done = subprocess.run([dcasm, os.path.basename(path), "-o", tmp + "/"],
                              cwd=os.path.dirname(path) or ".",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            continue
        code = open(os.path.join(tmp, "ZEV.OV1"), "rb").read()[:65535]
        lit = open(os.path.join(tmp, "ZEV.OV2"), "rb").read()
    with open(target, "wb") as f:
        f.write(len(code).to_bytes(2, "little") + code + lit)
    made += 1
if made == 0:
    sys.exit("no seeds made")
