#!/usr/bin/env python3
"""Runs one end-to-end case of the headless contract and compares its results.

A case is a directory holding:
  prog.dcs   the program, assembled with dcasm (or a file `program` naming a
             source elsewhere in the repository, relative to the case)
  keys       the key script (optional; none means no keys)
  screen     the expected screen dump (optional)
  printer    the expected printer output (optional)
  status     the expected exit status (optional, default 0)
  stderr     text the standard error must contain (optional)
  env        extra environment lines NAME=VALUE (optional)
  args       command-line arguments, one a line (optional)
  asm_to     where the program files go, relative to the run directory
             (optional, default the run directory itself)
  files/     fixture files copied into the run directory first (optional)
  expect/    files the run directory must hold afterwards, byte for byte
  absent     names, one a line, that must not exist afterwards (optional)
  remove     names, one a line, deleted after assembling, before the run

With --update the expected screen and printer output are rewritten from what
the run produced; read the diff before committing. The expect/ files never
are: a run that differs from them still fails (see README.md here).
"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def show_diff(name, expected, actual):
    sys.stdout.write(f"--- {name}: expected\n+++ {name}: actual\n")
    for line in difflib.unified_diff(expected.splitlines(True), actual.splitlines(True), n=2):
        sys.stdout.write(line if line.endswith("\n") else line + "\n")


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    update = "--update" in sys.argv[1:]
    zev, dcasm, case = (os.path.abspath(a) for a in args)
    case = os.path.abspath(case)
    name = os.path.basename(case)
    ok = True
    with tempfile.TemporaryDirectory(prefix=f"zev-{name}-") as run_dir:
        if os.path.isdir(os.path.join(case, "files")):
            shutil.copytree(os.path.join(case, "files"), run_dir, dirs_exist_ok=True)
        asm_to = ""
        if os.path.exists(os.path.join(case, "asm_to")):
            asm_to = read(os.path.join(case, "asm_to")).strip()
        target = os.path.join(run_dir, asm_to)
        os.makedirs(target if target.endswith("/") else os.path.dirname(target) or run_dir, exist_ok=True)
        if not target.endswith("/") and os.path.isdir(target):
            target += "/"
        source = os.path.join(case, "prog.dcs")
        if os.path.exists(os.path.join(case, "program")):
            source = os.path.normpath(os.path.join(case, read(os.path.join(case, "program")).strip()))
        asm = subprocess.run([dcasm, source, "-o", target],
                             capture_output=True, text=True)
        if asm.returncode != 0:
            print(f"{name}: dcasm failed:\n{asm.stderr}")
            return 1

        if os.path.exists(os.path.join(case, "remove")):
            for rel in read(os.path.join(case, "remove")).split():
                os.remove(os.path.join(run_dir, rel))

        env = {k: v for k, v in os.environ.items() if not k.startswith("ZEV_") and k != "KRU"}
        env.update({
            "ZEV_KEYS": os.path.join(case, "keys") if os.path.exists(os.path.join(case, "keys")) else os.devnull,
            "ZEV_SCREEN": os.path.join(run_dir, ".screen"),
            "ZEV_PRINTER": os.path.join(run_dir, ".printer"),
            "ZEV_DATE": "1987-03-05",
            "ZEV_TIME": "12:34:56",
        })
        if os.path.exists(os.path.join(case, "env")):
            for line in read(os.path.join(case, "env")).splitlines():
                if "=" in line:
                    k, v = line.split("=", 1)
                    env[k.strip()] = v
        argv = [zev]
        if os.path.exists(os.path.join(case, "args")):
            argv += [a for a in read(os.path.join(case, "args")).splitlines()]
        try:
            run = subprocess.run(argv, cwd=run_dir, env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            print(f"{name}: zev did not finish within 60 s")
            return 1

        want_status = 0
        if os.path.exists(os.path.join(case, "status")):
            want_status = int(read(os.path.join(case, "status")).strip())
        if run.returncode != want_status:
            print(f"{name}: exit status {run.returncode}, expected {want_status}")
            ok = False
        stderr = run.stderr.decode("utf-8", "replace")
        if os.path.exists(os.path.join(case, "stderr")):
            want = read(os.path.join(case, "stderr")).strip()
            if want not in stderr:
                print(f"{name}: standard error lacks {want!r}; it was {stderr!r}")
                ok = False

        for label, produced in (("screen", ".screen"), ("printer", ".printer")):
            expected_path = os.path.join(case, label)
            produced_path = os.path.join(run_dir, produced)
            actual = read(produced_path, "rb") if os.path.exists(produced_path) else b""
            if update and (os.path.exists(expected_path) or (label == "screen")):
                with open(expected_path, "wb") as f:
                    f.write(actual)
                continue
            if os.path.exists(expected_path):
                expected = read(expected_path, "rb")
                if expected != actual:
                    show_diff(label, expected.decode("utf-8", "replace"), actual.decode("utf-8", "replace"))
                    ok = False

        expect_dir = os.path.join(case, "expect")
        if os.path.isdir(expect_dir):
            for root, _, files in os.walk(expect_dir):
                for f in files:
                    rel = os.path.relpath(os.path.join(root, f), expect_dir)
                    got_path = os.path.join(run_dir, rel)
                    if not os.path.exists(got_path):
                        print(f"{name}: the run left no file {rel}")
                        ok = False
                        continue
                    got = read(got_path, "rb")
                    if got != read(os.path.join(root, f), "rb"):
                        print(f"{name}: file {rel} differs from expect/{rel}")
                        ok = False
        if os.path.exists(os.path.join(case, "absent")):
            for rel in read(os.path.join(case, "absent")).split():
                if os.path.exists(os.path.join(run_dir, rel)):
                    print(f"{name}: file {rel} should not exist after the run")
                    ok = False
        if not ok:
            print(f"{name}: standard error was: {stderr!r}")
    print(f"{name}: {'ok' if ok else 'FAILED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
