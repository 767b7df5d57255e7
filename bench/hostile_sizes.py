#!/usr/bin/env python3
"""Hostile sizes, recorded: a flat scene of 10,000,000 objects and a chain
1,000,000 levels deep, each loaded, listed, removed, undone and saved through
the module's dialog (bench/hostile_bench.cpp: time and peak memory per
phase); `standin clean` of the flat scene against the model's own size; and
a chain of nested layer shaders with a `ref` per level at growing depths
(loading must stay linear in depth).

    bench/hostile_sizes.py          (about 5 minutes on 2 cores; needs ~6 GB of memory, 1 GB of disk)
"""
import os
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
    seconds, peak, text = benchlib.measure(command, stdout=-1)
    phases, facts = [], {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 4:
            phases.append((words[0], float(words[1]), float(words[2])))
        elif len(words) == 2:
            facts[words[0]] = float(words[1])
    return phases, facts, peak


def main():
    benchlib.build("standin", "orphanex", "hostile_bench")
    os.makedirs(benchlib.DATA, exist_ok=True)
    flat = os.path.join(benchlib.DATA, "flat_10m.json")
    chain = os.path.join(benchlib.DATA, "chain_1m.json")
    if not os.path.exists(flat):
        write_flat(flat)
    if not os.path.exists(chain):
        write_chain(chain)
    print(f"{benchlib.machine()}")
    model = {}
    for name, scene in (("flat 10,000,000 objects", flat), ("chain 1,000,000 levels", chain)):
        phases, facts, peak = hostile(scene, "tag", os.path.join(benchlib.DATA, "saved.json"))
        model[scene] = facts["model_mb"]
        print()
        print(f"{name}: {os.path.getsize(scene) / 1e6:.0f} MB file, {int(facts['nodes']):,} nodes, "
              f"model {facts['model_mb']:.0f} MB ({facts['model_mb'] * 1e6 / facts['nodes']:.0f} bytes per node), "
              f"{int(facts['rows']):,} rows listed, {int(facts['removed']):,} removed")
        print()
        print("| phase | seconds | peak MB during the phase |")
        print("|---|---:|---:|")
        for phase, seconds, phase_peak in phases:
            print(f"| {phase} | {seconds:.2f} | {phase_peak:.0f} |")
        print(f"| (process) | | {peak:.0f} |")
    os.remove(os.path.join(benchlib.DATA, "saved.json"))

    out = os.path.join(benchlib.DATA, "clean_out.json")
    seconds, peak, _ = benchlib.measure([os.path.join(benchlib.BUILD, "standin"), "clean", flat, "--id", str(PLUGIN),
                                         "--type", "tag", "-o", out])
    size = os.path.getsize(out) / 1e6
    os.remove(out)
    ratio = peak / model[flat]
    print()
    print(f"standin clean of the flat scene: {seconds:.1f} s, peak {peak:.0f} MB = {ratio:.2f}x the model's "
          f"{model[flat]:.0f} MB (target <= 1.3x: {'met' if ratio <= 1.3 else 'MISSED'}); wrote {size:.0f} MB "
          f"(input {os.path.getsize(flat) / 1e6:.0f} MB)")

    print()
    print("layer-shader chain with a ref per level, `standin run SCENE -` (load only):")
    print()
    print("| depth | seconds | peak MB | microseconds per level |")
    print("|---:|---:|---:|---:|")
    for depth in (25_000, 100_000, 400_000):
        scene = os.path.join(benchlib.DATA, f"ref_chain_{depth}.json")
        if not os.path.exists(scene):
            write_ref_chain(scene, depth)
        seconds, peak, _ = benchlib.measure([os.path.join(benchlib.BUILD, "standin"), "run", scene, "/dev/null"])
        print(f"| {depth:,} | {seconds:.2f} | {peak:.0f} | {seconds * 1e6 / depth:.1f} |")


if __name__ == "__main__":
    main()
