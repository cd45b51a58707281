#!/usr/bin/env python3
"""Every real report form (../shared/realworld beside the source tree, or
ZEV_REALWORLD) is compiled as `REPORT FORM x TO PRINT` after USE of each
database of its folder, in a copy of the folder, and run headless. Whether
a form fits a database is worked out here on its own, from the names in the
form's expressions and the field names in the database header: a run must
end well exactly when the form fits or the database holds no record (no
expression is then evaluated); one that fits prints every column heading's
first line, cut to the column's width. Without the directory the test fails when CI is set and is
skipped (status 77) otherwise."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

zevc, zev = sys.argv[1:3]
root = os.environ.get("ZEV_REALWORLD") or os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "realworld")
if not os.path.isdir(root):
    print(f"no real files at {root}")
    sys.exit(1 if os.environ.get("CI") else 77)


def database(path):
    """(field names, record count) from a database header."""
    with open(path, "rb") as f:
        b = f.read(521)
    names = []
    for i in range(32):
        d = b[8 + 16 * i:24 + 16 * i]
        if len(d) < 16 or d[0] == 0x0D:
            break
        names.append(d[:11].split(b"\0")[0].decode("latin-1").upper())
    return names, int.from_bytes(b[1:3], "little")


def form_parts(path):
    """The expressions (the subtotal key and each column's) and each column's
    width and first heading line, read from the answers as a user gave them."""
    with open(path, "rb") as f:
        text = f.read().split(b"\x1a")[0].decode("latin-1")
    lines = text.replace("\r\n", "\n").split("\n")
    columns = [i for i, l in enumerate(lines) if re.fullmatch(r"\s*\d{1,3}\s*,.*\S.*", l)]
    # Before the first column: the options line (it may be empty or missing),
    # page heading?, its title when Y (some forms hold the title in place of
    # the answer), double spacing?, totals?, subtotals?, and the key.
    expressions, headings = [], []
    first = columns[0] if columns else len(lines)
    head = [l.strip().upper() for l in lines[:first]]
    at = 1 if head and (head[0] == "" or re.match(r"[MLW]=", head[0])) else 0
    if at < len(head) and head[at] == "Y":
        at += 1
    at += 1
    answers = head[at:]
    if len(answers) >= 4 and answers[1] == "Y" and answers[2] == "Y":
        expressions.append(answers[3])
    previous = first - 1
    for i in columns:
        if i != previous + 2 and i != previous + 3 and i != first:
            break  # stale lines after the last column
        width, expression = lines[i].split(",", 1)
        expressions.append(expression.strip())
        heading = lines[i + 1] if i + 1 < len(lines) else ""
        heading = heading[1:] if heading[:1] in "<>" else heading
        headings.append(heading.split(";")[0][:int(width)].strip())  # a long heading is cut
        previous = i
    return expressions, headings


def names(expression):
    """Field or variable names an expression refers to: words outside quotes,
    neither a function's name nor a dotted operator or constant."""
    bare = re.sub(r"'[^']*'|\"[^\"]*\"|\[[^\]]*\]", " ", expression.upper())
    bare = re.sub(r"\.[A-Z]+\.", " ", bare)
    found = set()
    for m in re.finditer(r"[A-Z][A-Z0-9_:]*", bare):
        rest = bare[m.end():].lstrip()
        if not rest.startswith("("):
            found.add(m.group())
    return found


failures, fits, runs = [], 0, 0
for folder in sorted(os.listdir(root)):
    source = os.path.join(root, folder)
    if not os.path.isdir(source):
        continue
    forms = sorted(f for f in os.listdir(source) if f.upper().endswith(".FRM"))
    databases = sorted(f for f in os.listdir(source) if f.upper().endswith(".DBF"))
    for form in forms:
        expressions, headings = form_parts(os.path.join(source, form))
        wanted = set().union(*(names(e) for e in expressions)) if expressions else set()
        for db in databases or [None]:
            with tempfile.TemporaryDirectory(prefix="zev-forms-") as run_dir:
                for f in os.listdir(source):
                    shutil.copy(os.path.join(source, f), run_dir)
                use = f"USE {db[:-4]}\n" if db else ""
                with open(os.path.join(run_dir, "MAIN.PRG"), "w") as f:
                    f.write(f"{use}REPORT FORM {form[:-4]} TO PRINT\nQUIT\n")
                c = subprocess.run([zevc, "MAIN.PRG", "-o", "./"], cwd=run_dir, capture_output=True, text=True)
                if c.returncode != 0:
                    failures.append(f"{folder}/{form}: does not compile:\n{c.stderr}")
                    break
                if db is None:
                    continue
                fields, count = database(os.path.join(run_dir, db))
                fit = wanted <= set(fields)
                env = {k: v for k, v in os.environ.items() if not k.startswith("ZEV_")}
                env.update(ZEV_KEYS=os.devnull, ZEV_SCREEN=os.path.join(run_dir, ".screen"),
                           ZEV_PRINTER=os.path.join(run_dir, ".printer"), ZEV_DATE="1987-03-05")
                r = subprocess.run([zev, "./"], cwd=run_dir, env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=60)
                runs += 1
                if (r.returncode == 0) != (fit or count == 0):
                    failures.append(f"{folder}/{form} on {db} ({count} records, "
                                    f"{'fits' if fit else 'lacks ' + ', '.join(sorted(wanted - set(fields)))}): "
                                    f"exit status {r.returncode}, {r.stderr.decode('latin-1').strip()!r}")
                    continue
                if not fit:
                    continue
                fits += 1
                printed = open(os.path.join(run_dir, ".printer"), "rb").read().decode("latin-1")
                for heading in headings:
                    if heading not in printed:
                        failures.append(f"{folder}/{form} on {db}: the heading {heading!r} is not printed")

for f in failures:
    print(f)
print(f"{runs} runs of a real form on a database of its folder, {fits} on one it fits")
sys.exit(1 if failures else 0)
