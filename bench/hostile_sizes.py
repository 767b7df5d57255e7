#!/usr/bin/env python3
"""Hostile sizes, recorded: a flat scene of 10,000,000 objects and a chain
1,000,000 levels deep, each loaded, listed, removed, undone and saved through
the module's dialog (bench/hostile_bench.cpp: time and peak memory per
phase); `standin clean` of the flat scene against the model's own size; and
a chain of nested layer shaders with a `ref` per level at growing depths
(loading must stay linear in depth).

    bench/hostile_sizes.py [ROUNDS]   (default 3; about 5 minutes on 2 cores; needs ~6 GB of memory, 1 GB of disk)

Every figure is the median of the rounds with its lowest and highest; times
are wall time, with CPU time beside them where the program reports it.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

FLAT = 10_000_000
CHAIN = 1_000_000
PLUGIN = 1033333


def write_flat(path):
    """Compact, as `clean` writes: every thousandth object has a tag of the
    plug-in; the rest are plain objects."""
    with open(path + ".part", "w") as out:
        out.write('{"objects":[')
        chunk = []
        for i in range(FLAT):
            tags = f',"tags":[{{"name":"Wobble","type":{PLUGIN}}}]' if i % 1000 == 0 else ""
            chunk.append(f'{{"name":"O{i:08d}","type":5100{tags}}}')
            if len(chunk) == 100_000:
                out.write(("," if i >= len(chunk) else "") + ",".join(chunk))
                chunk = []
        out.write(("," if chunk else "") + ",".join(chunk) + "]}")
    os.replace(path + ".part", path)


def write_chain(path):
    """One object per level, each with a tag of the plug-in."""
    with open(path + ".part", "w") as out:
        out.write('{"objects":[')
        out.write(f'{{"name":"N","type":5140,"tags":[{{"name":"T","type":{PLUGIN}}}],"children":[' * CHAIN)
        out.write("]}" * CHAIN + "]}")
    os.replace(path + ".part", path)


def write_ref_chain(path, depth):
    """Nested layer shaders, each with a layer that refers to itself by uid."""
    with open(path, "w") as out:
        out.write('{"materials":[{"name":"M","type":5703,"channels":{"0":')
        for i in range(depth):
            out.write(f'{{"name":"L","type":1011123,"uid":"u{i}","layers":[{{"kind":2,"ref":"u{i}"}},'
                      '{"kind":2,"shader":')
        out.write('{"name":"G","type":7}' + "}]}" * depth + "}}]}")


def hostile(scene, kind, out):
    command = [os.path.join(benchlib.BUILD, "bench", "hostile_bench"), scene, kind, str(PLUGIN), out]
    result = benchlib.run(command, stdout=-1)
    phases, facts = [], {}
    for line in result.out.splitlines():
        words = line.split()
        if len(words) == 5:
            phases.append((words[0], float(words[1]), float(words[2]), float(words[3])))
        elif len(words) == 2:
            facts[words[0]] = float(words[1])
    return phases, facts, result.peak


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex", "hostile_bench")
    os.makedirs(benchlib.DATA, exist_ok=True)
    flat = os.path.join(benchlib.DATA, "flat_10m.json")
    chain = os.path.join(benchlib.DATA, "chain_1m.json")
    if not os.path.exists(flat):
        write_flat(flat)
    if not os.path.exists(chain):
        write_chain(chain)
    print(f"{rounds} rounds; {benchlib.machine()}")
    model = {}
    for name, scene in (("flat 10,000,000 objects", flat), ("chain 1,000,000 levels", chain)):
        runs = [hostile(scene, "tag", os.path.join(benchlib.DATA, "saved.json")) for _ in range(rounds)]
        facts = runs[0][1]
        models = [r[1]["model_mb"] for r in runs]
        model[scene] = statistics.median(models)
        print()
        print(f"{name}: {os.path.getsize(scene) / 1e6:.0f} MB file, {int(facts['nodes']):,} nodes, "
              f"model {benchlib.show(models, 0)} MB ({model[scene] * 1e6 / facts['nodes']:.0f} bytes per node), "
              f"{int(facts['rows']):,} rows listed, {int(facts['removed']):,} removed")
        print()
        print("| phase | wall s | CPU s | peak MB during the phase |")
        print("|---|---:|---:|---:|")
        for i, (phase, *_) in enumerate(runs[0][0]):
            wall = [r[0][i][1] for r in runs]
            cpu = [r[0][i][2] for r in runs]
            peak = [r[0][i][3] for r in runs]
            print(f"| {phase} | {benchlib.show(wall)} | {benchlib.show(cpu)} | {benchlib.show(peak, 0)} |")
        print(f"| (process) | | | {benchlib.show([r[2] for r in runs], 0)} |")
    os.remove(os.path.join(benchlib.DATA, "saved.json"))

    out = os.path.join(benchlib.DATA, "clean_out.json")
    cleans = []
    for _ in range(rounds):
        cleans.append(benchlib.run([benchlib.STANDIN, "clean", flat, "--id", str(PLUGIN), "--type", "tag", "-o", out]))
        size = os.path.getsize(out) / 1e6
        os.remove(out)
    ratios = [c.peak / model[flat] for c in cleans]
    ratio = statistics.median(ratios)
    print()
    print(f"standin clean of the flat scene: {benchlib.show([c.wall for c in cleans], 1)} s wall, "
          f"{benchlib.show([c.cpu for c in cleans], 1)} s CPU, peak {benchlib.show([c.peak for c in cleans], 0)} MB = "
          f"{benchlib.show(ratios)}x the model's {model[flat]:.0f} MB (target <= 1.3x: "
          f"{'met' if ratio <= 1.3 else 'MISSED'}); wrote {size:.0f} MB (input {os.path.getsize(flat) / 1e6:.0f} MB)")

    print()
    print("layer-shader chain with a ref per level, `standin run SCENE /dev/null` (load only):")
    print()
    print("| depth | wall s | CPU s | peak MB | microseconds of CPU time per level |")
    print("|---:|---:|---:|---:|---:|")
    for depth in (25_000, 100_000, 400_000):
        scene = os.path.join(benchlib.DATA, f"ref_chain_{depth}.json")
        if not os.path.exists(scene):
            write_ref_chain(scene, depth)
        runs = [benchlib.run([benchlib.STANDIN, "run", scene, "/dev/null"]) for _ in range(rounds)]
        cpu = [r.cpu for r in runs]
        print(f"| {depth:,} | {benchlib.show([r.wall for r in runs])} | {benchlib.show(cpu)} "
              f"| {benchlib.show([r.peak for r in runs], 0)} | {benchlib.show([c * 1e6 / depth for c in cpu], 1)} |")


if __name__ == "__main__":
    main()
