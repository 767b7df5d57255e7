#!/usr/bin/env python3
"""`standin census` against Python's json module loading and counting the
same scene file (a million objects, about 122 MB, written indented as `save`
writes; benchlib.census_scene), side by side: each round runs both,
alternating which goes first, after one untimed run of each.
Prints CPU time, wall time and peak memory (median, lowest, highest) and the
speed-up per round (by CPU time, which other load on the machine moves
less than wall time; the wall-time speed-up beside it).

    bench/census_vs_python.py [ROUNDS]      (default 3; about 1.5 minutes)
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

# What Python does for the same answer: load the file, count each node's
# (kind, type) as the census does (objects at any depth, their tags,
# materials, the shaders of materials at any depth, videoposts).
PYTHON_CENSUS = r"""
import collections, json, sys
doc = json.load(open(sys.argv[1]))
counts = collections.Counter()
stack = list(doc.get("objects", []))
while stack:
    o = stack.pop()
    counts["object", o["type"]] += 1
    counts.update(("tag", t["type"]) for t in o.get("tags", []))
    stack.extend(o.get("children", []))
shaders = []
for m in doc.get("materials", []):
    counts["material", m["type"]] += 1
    shaders.extend(s for s in (m.get("channels") or {}).values() if s)
    shaders.extend(s for s in m.get("reflectance", []) if s and "ref" not in s)
while shaders:
    s = shaders.pop()
    counts["shader", s["type"]] += 1
    shaders.extend(l["shader"] for l in s.get("layers", []) if l.get("shader"))
for v in ((doc.get("renderSettings") or {}).get("videoposts") or []):
    counts["videopost", v["type"]] += 1
print(len(counts), sum(counts.values()))
"""


def measure(rounds):
    """{'standin census': [Run...], 'python json': [Run...]}."""
    scene = benchlib.census_scene()
    standin = [benchlib.STANDIN, "census", scene]
    python = [sys.executable, "-c", PYTHON_CENSUS, scene]
    runs = {"standin census": [], "python json": []}
    # One untimed run of each first, so that both read the file from the
    # page cache rather than the first one from disk.
    benchlib.run(standin)
    benchlib.run(python)
    for r in range(rounds):
        order = [("standin census", standin), ("python json", python)]
        for name, command in (order if r % 2 == 0 else order[::-1]):
            runs[name].append(benchlib.run(command))
    return runs


def speedups(runs, field="cpu"):
    return [getattr(p, field) / getattr(s, field) for p, s in zip(runs["python json"], runs["standin census"])]


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex")
    runs = measure(rounds)
    scene = benchlib.census_scene()
    size = os.path.getsize(scene) / 1e6
    print(f"census of {scene} ({size:.0f} MB, {benchlib.CENSUS_OBJECTS:,} objects), {rounds} rounds; "
          f"{benchlib.machine()}")
    print()
    print("| reader | CPU s | wall s | peak MB |")
    print("|---|---:|---:|---:|")
    for name, results in runs.items():
        print(f"| {name} | {benchlib.show([r.cpu for r in results])} | {benchlib.show([r.wall for r in results])} "
              f"| {benchlib.show([r.peak for r in results], 0)} |")
    ratios = speedups(runs)
    print()
    print(f"speed-up (python / standin, per round, CPU time): {benchlib.show(ratios, 1)}x "
          f"(wall time: {benchlib.show(speedups(runs, 'wall'), 1)}x); target >= 8x: "
          f"{'met' if statistics.median(ratios) >= 8 else 'MISSED'}")
    peak = max(r.peak for r in runs["standin census"])
    print(f"standin census peak memory: {peak:.0f} MB; target <= 64 MB: {'met' if peak <= 64 else 'MISSED'}")


if __name__ == "__main__":
    main()
