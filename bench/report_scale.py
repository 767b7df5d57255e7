#!/usr/bin/env python3
"""`standin report` over a project of 10,000 scenes (100 folders of 100; a
third of them carry missing plug-ins), against what it is made of: a census
of the same files plus the dry runs (`clean --missing -n`) of the scenes that
need one. Then the page in headless Chromium: its load, a filter, a sort.

    bench/report_scale.py [ROUNDS]     (default 3; about 2 minutes a round on 2 cores)

Needs a Release build (made here in build/bench), Chromium and tests/browser's
puppeteer-core (tests/browser/run.sh installs it). The project is written
once to build/bench/data/report-project (about 60 MB).
"""
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

FOLDERS, SCENES = 100, 100
PROJECT = os.path.join(benchlib.DATA, "report-project")
STANDIN = benchlib.STANDIN
HERE = os.path.dirname(os.path.abspath(__file__))

REGISTRY = [{"id": 5159, "type": 5, "name": "Cube"}, {"id": 5140, "type": 5, "name": "Null"},
            {"id": 5612, "type": 6, "name": "Phong"}, {"id": 5616, "type": 6, "name": "Texture"},
            {"id": 5703, "type": 2, "name": "Material"}, {"id": 1011116, "type": 1, "name": "Noise"},
            {"id": 300001048, "type": 8, "name": "Glow"}]
# 24 missing plug-ins; a few common, most rare (weights 1/rank).
KINDS = ["tag", "shader", "object", "videopost"]
MISSING = [(1050000 + i, KINDS[i % 4] if i != 11 else "material", f"Plugin {i:02d}") for i in range(24)]
WEIGHTS = [1 / (i + 1) for i in range(len(MISSING))]


def scene(rng):
    """About 6 KB: 40 objects in groups of 8 with tags, 3 materials; a third
    of the scenes carry one to three missing plug-ins with 1 to 12 nodes each."""
    objects = [{"name": f"Group {g}", "type": 5140, "tags": [], "children": [
        {"name": f"Part {g}.{k}", "type": 5159, "tags": [{"name": "Phong", "type": 5612}], "children": []}
        for k in range(8)]} for g in range(5)]
    materials = [{"name": f"Mat {m}", "type": 5703, "channels": {"0": {"name": "Noise", "type": 1011116}}}
                 for m in range(3)]
    videoposts = [{"name": "Glow", "type": 300001048}]
    removable = False
    if rng.random() < 1 / 3:
        for pid, kind, name in rng.choices(MISSING, WEIGHTS, k=rng.randint(1, 3)):
            for n in range(rng.randint(1, 12)):
                if kind == "tag":
                    rng.choice(rng.choice(objects)["children"])["tags"].append({"name": name, "type": pid})
                elif kind == "shader":
                    # channels 4 to 14 (3 is the reflectance channel, whose shaders sit in its layers)
                    rng.choice(materials[:3])["channels"][str(4 + n % 11)] = {"name": name, "type": pid}
                elif kind == "object":  # a scatter holding an artist's object, which moves up
                    objects.append({"name": f"{name}.{n}", "type": pid, "tags": [], "children": [
                        {"name": f"Rock {n}", "type": 5159, "tags": [], "children": []}]})
                elif kind == "videopost":
                    videoposts.append({"name": name, "type": pid})
                else:
                    materials.append({"name": f"{name}.{n}", "type": pid})
            removable = removable or kind != "material"
    return {"plugins": REGISTRY, "objects": objects, "materials": materials,
            "renderSettings": {"videoposts": videoposts}}, removable


def write_project():
    """The project, once; answers the scenes that need a dry run."""
    listing = os.path.join(PROJECT + ".dirty")
    if not os.path.exists(listing):
        rng = random.Random(21)
        dirty = []
        for f in range(FOLDERS):
            os.makedirs(os.path.join(PROJECT, f"seq{f:03d}"), exist_ok=True)
            for s in range(SCENES):
                path = os.path.join(PROJECT, f"seq{f:03d}", f"sh{s:03d}0.json")
                doc, removable = scene(rng)
                with open(path, "w") as out:
                    json.dump(doc, out, separators=(",", ":"))
                if removable:
                    dirty.append(path)
        with open(listing + ".part", "w") as out:
            out.write("\0".join(dirty) + "\0")
        os.replace(listing + ".part", listing)
    return listing


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex")
    dirty = write_project()
    count = sum(1 for p in open(dirty).read().split("\0") if p)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(PROJECT) for f in fs)
    page = os.path.join(benchlib.BUILD, "report-project.html")
    census, dry, report, browser = [], [], [], []
    for r in range(rounds):
        census.append(benchlib.run([STANDIN, "census", PROJECT, "-q", "--format", "json"]))
        dry.append(benchlib.run([STANDIN, "clean", "--files-from", dirty, "-0", "--missing", "-n", "-q"]))
        report.append(benchlib.run([STANDIN, "report", PROJECT, "-o", page, "-q"]))
        shown = subprocess.run(["node", os.path.join(HERE, "report_browser.mjs"), page, "seq042"],
                               check=True, capture_output=True, text=True).stdout
        browser.append(json.loads(shown))
    # By CPU time (user + system of each command and its workers), which the
    # machine's other load moves less than wall time; wall time beside it.
    ratios = [rep.cpu / (c.cpu + d.cpu) for rep, c, d in zip(report, census, dry)]
    print(benchlib.machine())
    print(f"project: {FOLDERS * SCENES:,} scenes in {FOLDERS} folders, {size / 1e6:.0f} MB; "
          f"{count:,} need a dry run; {rounds} rounds; median (lowest-highest)\n")
    print("| what | median | spread | target | met |")
    print("|---|---:|---:|---:|---|")

    def row(what, values, unit, target, fmt="{:.1f}"):
        med, lo, hi = benchlib.spread(values)
        met = "yes" if target is None or med <= target else "**no**"
        print(f"| {what} | {fmt.format(med)} {unit} | {fmt.format(lo)}-{fmt.format(hi)} | "
              f"{'' if target is None else '<= ' + fmt.format(target) + ' ' + unit} | {met if target else ''} |")

    for name, runs in (("census (`census DIR -q --format json`)", census),
                       ("dry runs (`clean --missing -n` of the scenes that need one)", dry),
                       ("report (`report DIR -o PAGE`)", report)):
        row(f"{name}, CPU", [x.cpu for x in runs], "s", None)
        row(f"{name}, wall", [x.wall for x in runs], "s", None)
    row("report / (census + dry runs), CPU", ratios, "x", 1.15, "{:.2f}")
    row("report's peak memory", [x.peak for x in report], "MB", 200, "{:.0f}")
    row("page size", [os.path.getsize(page) / 1e6], "MB", 10)
    row("Chromium: load to first frame", [b["loadMs"] for b in browser], "ms", 1500, "{:.0f}")
    row("Chromium: DOMContentLoaded", [b["domContentLoadedMs"] for b in browser], "ms", 1000, "{:.0f}")
    row("Chromium: filter 'seq042' to next frame", [b["filterMs"] for b in browser], "ms", 100, "{:.0f}")
    row("Chromium: clear the filter to next frame", [b["clearMs"] for b in browser], "ms", 100, "{:.0f}")
    row("Chromium: sort the matrix by nodes", [b["sortMs"] for b in browser], "ms", 200, "{:.0f}")
    print(f"\nmatrix rows: {browser[0]['rows']:,}; rows the filter kept: {browser[0]['shown']}; "
          f"console errors: {sum(len(b['errors']) for b in browser)}")


if __name__ == "__main__":
    main()
