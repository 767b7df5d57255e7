#!/usr/bin/env python3
"""`standin census` against Python's json module loading and counting the
same scene file (a million objects, about 121 MB, written indented as `save`
writes), side by side: each round runs both, alternating which goes first,
after one untimed run of each.
Prints wall time and peak memory (median, lowest, highest) and the speed-up.

    bench/census_vs_python.py [ROUNDS]      (default 3; about 1.5 minutes)
"""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

OBJECTS = 1_000_000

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


def write_scene(path):
    """A million top-level objects with a tag of a missing plug-in each and
    a thousand materials, in the indented layout (about 121 bytes an object)."""
    with open(path + ".part", "w") as out:
        out.write('{\n  "plugins": [\n    {"id": 5100, "type": 5, "name": "Cube"}\n  ],\n  "objects": [\n')
        for i in range(OBJECTS):
            out.write(f'    {{"name": "Geometry Object {i:07d}", "type": 5100, "tags": [\n'
                      f'      {{"name": "Wobble {i:07d}", "type": 1033333}}\n    ]}}'
                      + (",\n" if i + 1 < OBJECTS else "\n"))
        out.write('  ],\n  "materials": [\n')
        out.write(",\n".join(f'    {{"name": "Mat {i}", "type": 5703, "channels": {{"0": '
                             f'{{"name": "Grain", "type": 1060007}}}}}}' for i in range(1000)))
        out.write('\n  ],\n  "renderSettings": {"videoposts": []}\n}\n')
    os.replace(path + ".part", path)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex")
    os.makedirs(benchlib.DATA, exist_ok=True)
    scene = os.path.join(benchlib.DATA, "census_1m.json")
    if not os.path.exists(scene):
        write_scene(scene)
    standin = [os.path.join(benchlib.BUILD, "standin"), "census", scene]
    python = [sys.executable, "-c", PYTHON_CENSUS, scene]
    times = {"standin census": [], "python json": []}
    peaks = {"standin census": [], "python json": []}
    # One untimed run of each first, so that both read the file from the
    # page cache rather than the first one from disk.
    benchlib.measure(standin)
    benchlib.measure(python)
    for r in range(rounds):
        order = [("standin census", standin), ("python json", python)]
        for name, command in (order if r % 2 == 0 else order[::-1]):
            seconds, peak, _ = benchlib.measure(command)
            times[name].append(seconds)
            peaks[name].append(peak)
    size = os.path.getsize(scene) / 1e6
    print(f"census of {scene} ({size:.0f} MB, {OBJECTS:,} objects), {rounds} rounds; {benchlib.machine()}")
    print()
    print("| reader | seconds: median (min-max) | peak MB: median (min-max) |")
    print("|---|---:|---:|")
    for name in times:
        t, p = benchlib.spread(times[name]), benchlib.spread(peaks[name])
        print(f"| {name} | {t[0]:.2f} ({t[1]:.2f}-{t[2]:.2f}) | {p[0]:.0f} ({p[1]:.0f}-{p[2]:.0f}) |")
    ratios = [p / s for p, s in zip(times["python json"], times["standin census"])]
    print()
    print(f"speed-up (python / standin, per round): median {statistics.median(ratios):.1f}x "
          f"({min(ratios):.1f}-{max(ratios):.1f}); target >= 8x: "
          f"{'met' if statistics.median(ratios) >= 8 else 'MISSED'}")
    peak = max(peaks["standin census"])
    print(f"standin census peak memory: {peak:.0f} MB; target <= 64 MB: {'met' if peak <= 64 else 'MISSED'}")


if __name__ == "__main__":
    main()
