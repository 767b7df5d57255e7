#!/usr/bin/env python3
"""`standin clean` against `standin run` doing the same work: load a scene,
remove every tag of the plug-in through the dialog (one removal run, no
warning), save the scene indented. Scenes: N objects with one tag of the
plug-in each, flat (all at the top level) or deep (a chain, each object the
only child of the one before); every tag is removed. clean runs with
`--pretty`, so that both write the same layout, and the two outputs must be
the same bytes. Each round runs both, alternating which goes first, after
one untimed run of each. Prints per scene the medians and spreads of CPU
time, wall time and peak memory (GNU time's max RSS), and the clean/run
ratios per round. Targets: clean's peak memory at most 1.2x run's, its time
at most 1.3x.

    bench/clean_vs_run.py [--sizes 10k,100k,1m] [--shapes flat,chain] [--rounds N]
                          [--variants quiet,listing,report]

Variants of clean: `quiet` (-q: one line a scene, as run -q prints nothing
per node), `listing` (every node named on stdout, which goes to /dev/null)
and `report` (-q with --report: every node named in the JSON report). Each
is paired with the same run in its round. Default: quiet only.

Default: 100k objects, both shapes, 3 rounds (about a minute on 2 cores;
the scenes are written once into build/bench/data/). Sizes up to 1m take
minutes; 10m only when asked for (each 10M round takes minutes and needs
about 7 GB (flat) of memory).
"""
import argparse
import filecmp
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

TIME_TARGET = 1.3
MEMORY_TARGET = 1.2

# The dialog's element ids: type, action, warning, plug-in id, Process.
RUN_SCRIPT = f"""open
set 5006 0
set 5008 2
set 5009 0
set 1005 {benchlib.PLUGIN}
press 1002
save {{out}}
"""


VARIANTS = {
    "quiet": ["-q"],
    "listing": [],
    "report": ["-q", "--report", "{work}/report.json"],
}


def commands(scene, work, variants):
    """The commands, each writing into `work`: {'run': ..., 'clean/VARIANT': ...}
    and the scene each writes."""
    script = os.path.join(work, "remove.script")
    outputs = {"run": os.path.join(work, "run.json")}
    with open(script, "w") as out:
        out.write(RUN_SCRIPT.format(out=outputs["run"]))
    cmds = {"run": [benchlib.STANDIN, "run", scene, script, "-q"]}
    for variant in variants:
        name = f"clean/{variant}"
        outputs[name] = os.path.join(work, f"clean-{variant}.json")
        cmds[name] = [benchlib.STANDIN, "clean", scene, "--id", str(benchlib.PLUGIN), "--type", "tag", "--pretty",
                      "-o", outputs[name]] + [a.format(work=work) for a in VARIANTS[variant]]
    return cmds, outputs


def measure(objects, shape, rounds, variants):
    """Every command on one scene: {'run': [Run...], 'clean/V': [Run...],
    'same_output': bool, 'scene_mb': float}."""
    scene = benchlib.tag_scene(objects, shape)
    with tempfile.TemporaryDirectory(dir=benchlib.DATA) as work:
        cmds, outputs = commands(scene, work, variants)
        for name in cmds:  # untimed: the scene into the page cache
            benchlib.run(cmds[name])
        same = all(filecmp.cmp(outputs["run"], outputs[name], shallow=False) for name in cmds if name != "run")
        runs = {name: [] for name in cmds}
        for r in range(rounds):
            order = list(cmds) if r % 2 == 0 else list(reversed(cmds))
            for name in order:
                os.remove(outputs[name])
                runs[name].append(benchlib.run(cmds[name]))
    # Each clean is paired with the run of its round.
    result = {}
    for name in cmds:
        if name != "run":
            result[name] = {"run": runs["run"], "clean": runs[name]}
    return result, same, os.path.getsize(scene) / 1e6


def measure_quiet(objects, shape, rounds):
    """clean -q against run on one scene, for bench/run.py: {'run', 'clean',
    'same_output', 'scene_mb', 'scene_objects'}."""
    result, same, scene_mb = measure(objects, shape, rounds, ["quiet"])
    return dict(result["clean/quiet"], same_output=same, scene_mb=scene_mb, scene_objects=objects)


def ratios(result, field):
    return [getattr(c, field) / getattr(r, field) for c, r in zip(result["clean"], result["run"])]


def table(results):
    """The table of the measures per (shape, size, variant), as lines."""
    lines = ["| scene | clean | run: CPU s | clean: CPU s | clean/run CPU time | run: peak MB | clean: peak MB "
             "| clean/run peak memory | wall s: run / clean | same output |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    for (shape, objects, variant), (result, same, scene_mb) in results.items():
        run, clean = result["run"], result["clean"]
        cpu, peak = ratios(result, "cpu"), ratios(result, "peak")
        lines.append(
            f"| {shape} {benchlib.size_name(objects)} ({scene_mb:.0f} MB) | {variant} "
            f"| {benchlib.show([x.cpu for x in run])} | {benchlib.show([x.cpu for x in clean])} "
            f"| **{benchlib.show(cpu)}** | {benchlib.show([x.peak for x in run], 0)} "
            f"| {benchlib.show([x.peak for x in clean], 0)} | **{benchlib.show(peak)}** "
            f"| {statistics.median(x.wall for x in run):.2f} / {statistics.median(x.wall for x in clean):.2f} "
            f"| {'yes' if same else '**no**'} |")
    lines.append("")
    for (shape, objects, variant), (result, _, _) in results.items():
        cpu, peak = statistics.median(ratios(result, "cpu")), statistics.median(ratios(result, "peak"))
        lines.append(f"{shape} {benchlib.size_name(objects)} {variant}: clean/run time {cpu:.2f}x (target <= "
                     f"{TIME_TARGET}x: {'met' if cpu <= TIME_TARGET else 'MISSED'}), peak memory {peak:.2f}x "
                     f"(target <= {MEMORY_TARGET}x: {'met' if peak <= MEMORY_TARGET else 'MISSED'})")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="100k", help="objects per scene, comma-separated (10k, 100k, 1m, 10m)")
    parser.add_argument("--shapes", default="flat,chain", help="flat, chain or both")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--variants", default="quiet", help="clean's variants: quiet, listing, report")
    args = parser.parse_args()
    sizes = [benchlib.parse_size(s) for s in args.sizes.split(",")]
    shapes = args.shapes.split(",")
    variants = args.variants.split(",")
    if any(s not in ("flat", "chain") for s in shapes) or args.rounds < 1 or any(v not in VARIANTS for v in variants):
        parser.error("shapes are flat and chain; variants quiet, listing and report; rounds at least 1")
    benchlib.build("standin", "orphanex")
    print(f"clean against run (load, remove every tag, save indented), {args.rounds} rounds; {benchlib.machine()}")
    print()
    results = {}
    for shape in shapes:
        for objects in sizes:
            result, same, scene_mb = measure(objects, shape, args.rounds, variants)
            for name, pair in result.items():
                results[(shape, objects, name.split("/")[1])] = (pair, same, scene_mb)
    print("\n".join(table(results)))


if __name__ == "__main__":
    main()
