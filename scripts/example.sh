#!/usr/bin/env bash
# Builds zev and the address book and runs it in this terminal. Its data
# (PEOPLE.DBF, NAMES.NDX, BOOK.MEM) lives in build/examples/addressbook/data,
# made on the first run, so that a run never writes into the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zev example_addressbook example_addressbook_structure
app=build/examples/addressbook
mkdir -p "$app/data"
[ -e "$app/data/STRUCT.DBF" ] || cp "$app/STRUCT.DBF" "$app/data/"
cd "$app/data"
exec ../../../zev ../
