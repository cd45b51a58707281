#!/usr/bin/env python3
"""Every handler named in src/machine/opcodes.def is defined exactly once,
in a file named *_commands.cpp, so that op_X is found from its table row.

Usage: handler_files.py SOURCE_DIR
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
row = re.compile(r'^OP\(0x[0-9A-Fa-f]{2},\s*\w+,\s*\w+,\s*(\w+),', re.M)
handlers = set(row.findall((root / 'src/machine/opcodes.def').read_text()))
if len(handlers) < 2:
    sys.exit('no handlers read from opcodes.def: has the row format changed?')

defined = {}
for path in sorted((root / 'src').rglob('*.cpp')):
    for name in re.findall(r'^void (op_\w+)\(Machine&', path.read_text(errors='replace'), re.M):
        defined.setdefault(name, []).append(path.relative_to(root))

faults = []
for name in sorted(handlers):
    places = defined.get(name, [])
    if len(places) != 1:
        faults.append(f'{name}: defined in {len(places)} files {[str(p) for p in places]}')
    elif not places[0].name.endswith('_commands.cpp'):
        faults.append(f'{name}: defined in {places[0]}, not in a *_commands.cpp file')
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
