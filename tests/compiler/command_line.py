#!/usr/bin/env python3
"""zevc, dcdis and zev on compiled sources, as whole processes.

Each check runs the programs in a scratch directory and compares exit
statuses, the files written and the messages on standard error.
"""
import os
import subprocess
import sys
import tempfile

zevc, zev, dcdis = sys.argv[1:4]
failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run(args, cwd, env=None):
    full = {k: v for k, v in os.environ.items() if not k.startswith("ZEV_")}
    full.update({"ZEV_KEYS": os.devnull, "ZEV_DATE": "1987-03-05", "ZEV_TIME": "12:34:56"})
    full.update(env or {})
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, env=full, timeout=60)


with tempfile.TemporaryDirectory(prefix="zevc-") as d:
    src = os.path.join(d, "src")
    # Files found whatever their case, and through -I.
    write(f"{src}/MAIN.PRG", "? 'main'\nDO Helper\nDO lib\n")
    write(f"{src}/helper.prg", "?? 'helper'\n")
    write(f"{d}/inc/LIB.CMD", "?? 'lib'\n")
    r = run([zevc, "src/MAIN.PRG", "-o", "out/"], d)
    check("missing -I file is an error", r.returncode == 1, r.stderr)
    check("the error names the line", "src/MAIN.PRG:3:4: error: there is no file lib.CMD or lib.PRG" in r.stderr, r.stderr)
    check("nothing is written on an error", not os.path.exists(f"{d}/out/ZEV.OV1"))
    r = run([zevc, "src/MAIN.PRG", "-o", "out/", "-I", "inc"], d)
    check("compiles with -I", r.returncode == 0, r.stderr)
    check("writes the three files", all(os.path.exists(f"{d}/out/ZEV.{e}") for e in ("OV1", "OV2", "MAP")))
    check("leaves no temporary files", sorted(os.listdir(f"{d}/out")) == ["ZEV.MAP", "ZEV.OV1", "ZEV.OV2"],
          os.listdir(f"{d}/out"))
    r = run([zev, "out/"], d, {"ZEV_SCREEN": f"{d}/screen"})
    with open(f"{d}/screen") as f:
        screen = f.read()
    check("the program runs", r.returncode == 0 and screen.startswith("\nmain helper lib\n"), repr(screen))
    r = run([dcdis, "out/"], d)
    check("dcdis names each statement", "; src/MAIN.PRG:2\n" in r.stdout and "; inc/LIB.CMD:1\n" in r.stdout,
          r.stdout)

    # --help and -h list every option on standard output; an option it does
    # not know, or -o with nothing after it, gives the same text on standard
    # error and exit status 2, apart from a failed compile's 1.
    options = ["-o PREFIX", "-I DIR", "--hints FILE", "--raw", "-Werror", "--map-slash", "--stub-unsupported",
               "--stub-missing", "--lenient", "-h, --help"]
    helps = [run([zevc, flag], d) for flag in ("--help", "-h")]
    check("--help and -h print the usage with every option and exit 0",
          [(h.returncode, h.stderr, h.stdout.startswith("usage: zevc MAIN.PRG -o PREFIX"),
            [o for o in options if f"\n  {o} " not in h.stdout]) for h in helps] == [(0, "", True, [])] * 2,
          repr([(h.returncode, h.stdout, h.stderr) for h in helps]))
    for args in (["src/MAIN.PRG", "-o", "bad/", "--nope"], ["src/MAIN.PRG", "-o"], ["src/MAIN.PRG", "--Help"]):
        r = run([zevc] + args, d)
        check(f"{args[1:]} is a usage error", (r.returncode, r.stdout, r.stderr) == (2, "", helps[0].stdout)
              and not os.path.exists(f"{d}/bad"), repr((r.returncode, r.stdout, r.stderr)))

    # An earlier good output survives a failed compile.
    write(f"{src}/MAIN.PRG", "? 'again'\nSTORE 1 TO\n")
    before = open(f"{d}/out/ZEV.OV1", "rb").read()
    r = run([zevc, "src/MAIN.PRG", "-o", "out/"], d)
    check("a failed compile exits 1", r.returncode == 1, r.stderr)
    check("a failed compile keeps the old files", open(f"{d}/out/ZEV.OV1", "rb").read() == before)

    # Warnings alone exit 0; -Werror makes them errors.
    write(f"{src}/W.PRG", "IF T\n?? 'x'\n")
    r = run([zevc, "src/W.PRG", "-o", "w/"], d)
    check("warnings exit 0", r.returncode == 0 and "src/W.PRG:1: warning:" in r.stderr, r.stderr)
    r = run([zevc, "src/W.PRG", "-o", "w2/", "-Werror"], d)
    check("-Werror exits 1", r.returncode == 1 and not os.path.exists(f"{d}/w2/ZEV.OV1"), r.stderr)

    # --hints: the texts of a command macro read at run time, with the
    # hints file's faults at its own lines; a missing hints file exits 1.
    write(f"{src}/ASK.PRG", "ACCEPT TO cmd\n&cmd\n")
    r = run([zevc, "src/ASK.PRG", "-o", "ask/"], d)
    check("a command macro with no texts is an error", r.returncode == 1 and
          "src/ASK.PRG:2:1: error: a command held in &cmd needs its texts" in r.stderr and "(--hints)" in r.stderr,
          r.stderr)
    write(f"{d}/hints.txt", "# typed at the prompt\n&cmd \"? 'hinted'\"\n")
    r = run([zevc, "src/ASK.PRG", "-o", "ask/", "--hints", "hints.txt"], d)
    check("--hints gives the texts", r.returncode == 0 and r.stderr == "", r.stderr)
    # The Enter that ends the line returns the cursor without a new line.
    write(f"{d}/keys", "? 'hinted'{Enter}")
    r = run([zev, "ask/"], d, {"ZEV_SCREEN": f"{d}/screen", "ZEV_KEYS": f"{d}/keys"})
    with open(f"{d}/screen") as f:
        screen = f.read()
    check("the hinted text runs", r.returncode == 0 and screen.startswith("\n:? 'hinted'\nhinted"), repr(screen))
    write(f"{d}/bad.txt", "\n&cmd ?? 'x'\n")
    r = run([zevc, "src/ASK.PRG", "-o", "bad/", "--hints", "bad.txt"], d)
    check("a bad hint is an error at its line", r.returncode == 1 and
          "bad.txt:2:6: error: a text is written in quotes" in r.stderr and not os.path.exists(f"{d}/bad"), r.stderr)
    r = run([zevc, "src/ASK.PRG", "-o", "none/", "--hints", "nowhere.txt"], d)
    check("a missing hints file exits 1", r.returncode == 1 and "cannot read the hints file nowhere.txt" in r.stderr,
          r.stderr)

    # Run by source: the source's directory is the current one, a run-time
    # error names its line after the run, a compile error exits 2.
    cache = os.path.join(d, "cache")
    write(f"{d}/app/Main.Prg", "SET ALTERNATE TO OUT\nSET ALTERNATE ON\n?? 'hi'\nSET ALTERNATE TO\nDO fail\n")
    write(f"{d}/app/FAIL.PRG", "* the second line fails\nSTORE 1 + 'a' TO x\n")
    r = run([zev, "app/Main.Prg"], d, {"XDG_CACHE_HOME": cache})
    check("a run-time error exits 1", r.returncode == 1, r.stderr)
    check("the failing source line is named", "FAIL.PRG:2: " in r.stderr, r.stderr)
    check("the run's current directory is the source's", os.path.exists(f"{d}/app/OUT.TXT"), os.listdir(f"{d}/app"))
    sources = [os.path.join(r_, f) for r_, _, fs in os.walk(cache) for f in fs if f == "SOURCES"]
    check("one cache directory", len(sources) == 1, sources)
    stamp = os.stat(sources[0]).st_mtime_ns if sources else 0
    r = run([zev, "app/Main.Prg"], d, {"XDG_CACHE_HOME": cache})
    check("an unchanged source is not compiled again", sources and os.stat(sources[0]).st_mtime_ns == stamp)
    write(f"{d}/app/FAIL.PRG", "? 1 +\n")
    os.utime(f"{d}/app/FAIL.PRG", ns=(stamp + 10**9, stamp + 10**9))
    r = run([zev, "app/Main.Prg"], d, {"XDG_CACHE_HOME": cache})
    check("a changed source is compiled again, and its error exits 2",
          r.returncode == 2 and "FAIL.PRG:1:6: error: an expression is expected here" in r.stderr, r.stderr)
    # A report form is a source too: changing it compiles the program again.
    # T.DBF: one character field NM of 3, one record "row".
    header = bytearray(521)
    header[0:8] = bytes([2, 1, 0, 1, 2, 80, 4, 0])
    header[8:10] = b"NM"
    header[19], header[20] = ord("C"), 3
    header[24] = 0x0D
    os.makedirs(f"{d}/rep", exist_ok=True)
    with open(f"{d}/rep/T.DBF", "wb") as f:
        f.write(bytes(header) + b" row\x1a")
    write(f"{d}/rep/MAIN.PRG", "USE t\nREPORT FORM f PLAIN\n")
    write(f"{d}/rep/F.FRM", "N\nN\nN\n5,'old '+NM\nA\n")
    r = run([zev, "rep/MAIN.PRG"], d, {"XDG_CACHE_HOME": cache, "ZEV_SCREEN": f"{d}/rep1"})
    write(f"{d}/rep/F.FRM", "N\nN\nN\n5,'new '+NM\nA\n")
    later = os.stat(f"{d}/rep/F.FRM").st_mtime_ns + 10**9
    os.utime(f"{d}/rep/F.FRM", ns=(later, later))
    r2 = run([zev, "rep/MAIN.PRG"], d, {"XDG_CACHE_HOME": cache, "ZEV_SCREEN": f"{d}/rep2"})
    shown = [open(f"{d}/rep{k}").read() if os.path.exists(f"{d}/rep{k}") else "" for k in (1, 2)]
    check("a changed report form is compiled again",
          "old" in shown[0] and "new" in shown[1] and "old" not in shown[1], repr(shown) + r.stderr + r2.stderr)

    # A command file added beside the others is found by DO of a macro name.
    write(f"{d}/mac/MAIN.PRG", "STORE 'later' TO m\nDO &m\n")
    r = run([zev, "mac/MAIN.PRG"], d, {"XDG_CACHE_HOME": cache, "ZEV_SCREEN": f"{d}/mac1"})
    write(f"{d}/mac/LATER.PRG", "?? 'added'\n")
    r2 = run([zev, "mac/MAIN.PRG"], d, {"XDG_CACHE_HOME": cache, "ZEV_SCREEN": f"{d}/mac2"})
    shown = [open(f"{d}/mac{k}").read() if os.path.exists(f"{d}/mac{k}") else "" for k in (1, 2)]
    check("a command file added later is compiled in",
          "no command file for DO: LATER" in shown[0] and "added" in shown[1], repr(shown) + r.stderr + r2.stderr)

    # The hints file of a program run by its source is the main file's name
    # with .HNT, whatever its case, beside it; a changed hints file compiles
    # the program again, and without one the typed command has no text.
    write(f"{d}/hnt/Ask.prg", "ACCEPT TO c\n&c\n")
    shown = []
    for k, word in enumerate(("one", "two")):
        write(f"{d}/hnt/ask.HNT", f"&c \"? '{word}'\"\n")
        if k:
            later = os.stat(f"{d}/hnt/ask.HNT").st_mtime_ns + 10**9
            os.utime(f"{d}/hnt/ask.HNT", ns=(later, later))
        write(f"{d}/keys{k}", f"? '{word}'{{Enter}}")
        r = run([zev, "hnt/Ask.prg"], d,
                {"XDG_CACHE_HOME": cache, "ZEV_KEYS": f"{d}/keys{k}", "ZEV_SCREEN": f"{d}/hnt{k}"})
        shown.append((r.returncode, open(f"{d}/hnt{k}").read() if os.path.exists(f"{d}/hnt{k}") else r.stderr))
    check("the hints beside the main file give its texts, and a changed one compiles again",
          [(rc, f"\n:? '{w}'\n{w}\n" in s and "not compiled" not in s) for (rc, s), w in zip(shown, ("one", "two"))]
          == [(0, True), (0, True)], repr(shown))
    os.remove(f"{d}/hnt/ask.HNT")
    r = run([zev, "hnt/Ask.prg"], d, {"XDG_CACHE_HOME": cache, "ZEV_KEYS": f"{d}/keys0"})
    check("a hints file removed compiles again, and the macro has no text",
          r.returncode == 2 and "Ask.prg:2:1: error: a command held in &c needs its texts: it holds a text known only at "
          "run time here (read by ACCEPT, INPUT, WAIT or a GET, or stored from an expression); give them in a hints "
          "file Ask.HNT beside Ask.prg\n" in r.stderr, r.stderr)

    # Any other argument keeps its meaning as a prefix.
    r = run([zev, "app/none.prg"], d, {"XDG_CACHE_HOME": cache})
    check("a missing .PRG is a prefix", r.returncode == 2 and "none.prgZEV.OV1" in r.stdout + r.stderr,
          r.stdout + r.stderr)
    check("a missing .PRG is said to be missing",
          "zev: app/none.prg: no such source file, so it is taken as the prefix of app/none.prgZEV.OV1\n" in r.stderr,
          r.stderr)

    # QUIT TO runs the program, with the marker file while one named CHECK
    # runs; then the compiled program has ended: nothing after QUIT runs.
    q = os.path.join(d, "quit")
    write(f"{q}/MAIN.PRG", "?? 'a'\nQUIT TO 'CHECK /F'\n?? 'never'\n")
    write(f"{q}/bin/CHECK", "#!/bin/sh\n{ echo \"args: $*\"; [ -e '%%%%%%%%.%%%' ] && echo marker; } > check.out\n")
    os.chmod(f"{q}/bin/CHECK", 0o755)
    r = run([zevc, "MAIN.PRG", "-o", "./"], q)
    check("QUIT TO compiles", r.returncode == 0, r.stderr)
    r = run([zev, "./"], q, {"ZEV_SCREEN": f"{q}/screen", "PATH": f"{q}/bin:/usr/bin:/bin"})
    with open(f"{q}/screen") as f:
        screen = f.read()
    out = open(f"{q}/check.out").read() if os.path.exists(f"{q}/check.out") else ""
    check("QUIT TO runs CHECK with its argument and the marker", out == "args: /F\nmarker\n", repr(out))
    check("the marker is removed", not os.path.exists(f"{q}/%%%%%%%%.%%%"))
    check("the run ends after the commands", r.returncode == 0 and "CHECK" in screen and "never" not in screen,
          f"{r.returncode} {screen!r}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
