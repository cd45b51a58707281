#!/usr/bin/env python3
"""The library cross-reference (library/*.PRG) on a copy of the real
dblibray folder: the articles of a keyword found through KEYWORDS.NDX in
the other work area and LOCATE/CONTINUE over the keyword lists in author
order, the articles of a year through the DATES index built on $( ), an
abstract of 254 characters shown in lines of 60, and a new article whose
keywords are split with @( ) and $( ) and counted or added in KEYWORDS.DBF
with its index. Every expected line and record is worked out here from the
folder's files."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from apprun import App, dbf_read, ndx_entries  # noqa: E402

app = App(sys.argv[1], "dblibray", os.path.join(os.path.dirname(__file__), "library"), "LIBRARY.PRG")


def rows(name):
    return [v for _, v in dbf_read(app.path(name))[1]]


def by_author(articles):
    order = sorted(range(len(articles)), key=lambda r: (articles[r]["AUTHOR"] + articles[r]["TITLE"], r))
    return [articles[r] for r in order]


def date_key(v):
    return v["DATE"][6:8] + v["DATE"][:5]


def on_keyword(word):
    words = {v["KEYWORD"].strip(): v for v in rows("KEYWORDS.DBF")}
    if word.upper() not in words:
        return [f"No keyword {word.upper()}"]
    listed = [f"{v['AUTHOR'].rstrip()}: {v['TITLE'].rstrip()}" for v in by_author(rows("LIBRARY.DBF"))
              if f" {word.upper()}," in v["KEYWORDS"]]
    return listed + [f"Listed {len(listed):2d} of {int(words[word.upper()]['KEYNO']):2d}"]


def check_indexes(label):
    articles, words = rows("LIBRARY.DBF"), rows("KEYWORDS.DBF")
    for name, table, key in (("AUTHORS.NDX", articles, lambda v: v["AUTHOR"] + v["TITLE"]),
                             ("DATES.NDX", articles, date_key), ("KEYWORDS.NDX", words, lambda v: v["KEYWORD"])):
        app.expect(f"{name} {label}", ndx_entries(app.path(name)), sorted((key(v), r) for r, v in enumerate(table, 1)))


for word in ("dbase ii", "robbers", "zzz"):
    app.expect_lines(f"the keyword {word}", app.run(f"k{word}{{Enter}}"), on_keyword(word))
articles = rows("LIBRARY.DBF")
app.expect_lines("the articles of 84", app.run("y84{Enter}"),
                 [f"{v['DATE']}  {v['TITLE'].rstrip()}" for v in
                  sorted((v for v in articles if v["DATE"][6:8] == "84"), key=date_key)])
blaine = next(v for v in articles if v["AUTHOR"].startswith("Blaine"))
abstract = blaine["ABSTRACT"].rstrip()
app.expect_lines("an abstract", app.run("bBlaine{Enter}"),
                 [f"{blaine['TITLE'].rstrip()}, {blaine['PUB'].rstrip()} {blaine['DATE']}, "
                  f"pages {blaine['PAGES'].rstrip()}"]
                 + [abstract[at:at + 60].rstrip() for at in range(0, len(abstract), 60)])
app.expect_lines("no such author", app.run("bNobody{Enter}"), ["No author Nobody"])

# A new article: known keywords are counted once more, a new one is added.
words = rows("KEYWORDS.DBF")
typed = ["dbase ii", "robbers", "indexes"]
screen = app.run("nWirth, Nora{Enter}Trees in Files{Enter}Byte{Enter}031585{Enter}"
                 + "".join(f" {w}," for w in typed) + "{Enter}")
known = {v["KEYWORD"].strip(): i for i, v in enumerate(words)}
want = [dict(v) for v in words]
for w in typed:
    if w.upper() in known:
        v = want[known[w.upper()]]
        v["KEYNO"] = f"{int(v['KEYNO']) + 1:4d}"
    else:
        want.append({"KEYWORD": w.upper().ljust(20), "KEYNO": f"{1:4d}"})
app.expect_lines("the new article", screen,
                 [f"Article {len(articles) + 1:3d}, new keywords {len(want) - len(words):2d}"])
app.expect("KEYWORDS.DBF after the new article", rows("KEYWORDS.DBF"), want)
after = rows("LIBRARY.DBF")
app.expect("the articles before", after[:len(articles)], articles)
app.expect("the new article's record",
           {k: v.rstrip() for k, v in after[-1].items()} if len(after) > len(articles) else {},
           {"AUTHOR": "Wirth, Nora", "TITLE": "Trees in Files", "PUB": "Byte", "DATE": "03/15/85", "PAGES": "",
            "ABSTRACT": "", "KEYWORDS": "".join(f" {w.upper()}," for w in typed)})
check_indexes("after the new article")
for word in ("indexes", "dbase ii"):
    app.expect_lines(f"the keyword {word} with the new article", app.run(f"k{word}{{Enter}}"), on_keyword(word))
app.finish()
