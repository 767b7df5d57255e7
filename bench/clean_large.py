#!/usr/bin/env python3
"""`standin clean` over a 200 MB scene, with and without something to remove:
wall time and peak memory (GNU time's %M, workers included), against
`standin census` of the same file (the streaming read that decides whether
a scene is loaded at all).

    bench/clean_large.py [ROUNDS]     (default 3; about 2 minutes a round on 2 cores,
                                       the scenes written once: 0.5 GB in build/bench/data/)

Scenes (compact JSON, as `clean` writes): 2,600,000 objects with a tag each,
all of types the scene's registry knows ("nothing"), and the same with one
object in 100 carrying a tag of a plug-in it does not know ("something").
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

OBJECTS = 2_600_000
UNKNOWN = 1057311


def write(path, every):
    """Objects of type 5159 with a Phong tag (5612); every `every`-th also a
    tag of the unknown plug-in (0: none)."""
    if os.path.exists(path):
        return
    with open(path + ".part", "w") as out:
        out.write('{"plugins":[{"id":5159,"type":5,"name":"Cube"},{"id":5612,"type":6,"name":"Phong"}],'
                  '"objects":[')
        chunk = []
        for i in range(OBJECTS):
            extra = f',{{"name":"Drift","type":{UNKNOWN}}}' if every and i % every == 0 else ""
            chunk.append(f'{{"name":"Object {i:08d}","type":5159,"tags":[{{"name":"Phong","type":5612}}{extra}]}}')
            if len(chunk) == 100_000:
                out.write(("," if i >= len(chunk) else "") + ",".join(chunk))
                chunk = []
        out.write(("," if chunk else "") + ",".join(chunk) + "]}")
    os.replace(path + ".part", path)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex", "orphanex_mac")
    os.makedirs(benchlib.DATA, exist_ok=True)
    nothing = os.path.join(benchlib.DATA, "large-nothing.json")
    something = os.path.join(benchlib.DATA, "large-something.json")
    write(nothing, 0)
    write(something, 100)
    standin = os.path.join(benchlib.BUILD, "standin")
    out = os.path.join(benchlib.DATA, "large-out.json")
    runs = {
        "census, nothing to remove": [standin, "census", "-q", nothing],
        "clean -o, nothing to remove": [standin, "clean", nothing, "--missing", "-o", out, "-q"],
        "census, something to remove": [standin, "census", "-q", something],
        "clean -n, something to remove": [standin, "clean", something, "--missing", "-n", "-q"],
        "clean -o, something to remove": [standin, "clean", something, "--missing", "-o", out, "-q"],
    }
    results = {name: ([], []) for name in runs}
    for _ in range(rounds):
        for name, command in runs.items():
            seconds, peak, _ = benchlib.measure(command)
            results[name][0].append(seconds)
            results[name][1].append(peak)
            if os.path.exists(out):
                os.remove(out)
    size = {nothing: os.path.getsize(nothing), something: os.path.getsize(something)}
    print(f"machine: {benchlib.machine()}")
    print(f"scenes: nothing {size[nothing] / 1e6:.0f} MB, something {size[something] / 1e6:.0f} MB "
          f"({OBJECTS // 100} tags of an unknown plug-in); {rounds} rounds; median (min-max)")
    print(f"| run | wall s | peak MB | peak / file |")
    print(f"|---|---:|---:|---:|")
    for name, (times, peaks) in results.items():
        t, p = benchlib.spread(times), benchlib.spread(peaks)
        file_size = size[nothing if "nothing" in name else something]
        print(f"| {name} | {t[0]:.2f} ({t[1]:.2f}-{t[2]:.2f}) | {p[0]:.0f} ({p[1]:.0f}-{p[2]:.0f}) | "
              f"{p[0] * 1e6 / file_size:.2f}x |")


if __name__ == "__main__":
    main()
