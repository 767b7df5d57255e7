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

Default: 100k objects, both shapes, 3 rounds (about a minute on 2 cores;
the scenes are written once into build/bench/data/). Sizes up to 1m take
minutes; 10m only when asked for (tens of minutes and up to ~15 GB, if
clean gets that far).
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


def commands(scene, work):
    """The two commands, each writing into `work`."""
    run_out, clean_out = os.path.join(work, "run.json"), os.path.join(work, "clean.json")
    script = os.path.join(work, "remove.script")
    with open(script, "w") as out:
        out.write(RUN_SCRIPT.format(out=run_out))
    return {
        "run": [benchlib.STANDIN, "run", scene, script, "-q"],
        "clean": [benchlib.STANDIN, "clean", scene, "--id", str(benchlib.PLUGIN), "--type", "tag", "--pretty",
                  "-o", clean_out, "-q"],
    }, (run_out, clean_out)


def measure(objects, shape, rounds):
    """Both commands on one scene: {'run': [Run...], 'clean': [Run...],
    'same_output': bool, 'scene_mb': float}."""
    scene = benchlib.tag_scene(objects, shape)
    with tempfile.TemporaryDirectory(dir=benchlib.DATA) as work:
        cmds, outputs = commands(scene, work)
        for name in ("run", "clean"):  # untimed: the scene into the page cache
            benchlib.run(cmds[name])
        same = filecmp.cmp(*outputs, shallow=False)
        runs = {"run": [], "clean": []}
        for r in range(rounds):
            order = ["run", "clean"] if r % 2 == 0 else ["clean", "run"]
            for name in order:
                os.remove(outputs[0 if name == "run" else 1])
                runs[name].append(benchlib.run(cmds[name]))
    runs["same_output"] = same
    runs["scene_mb"] = os.path.getsize(scene) / 1e6
    return runs


def ratios(result, field):
    return [getattr(c, field) / getattr(r, field) for c, r in zip(result["clean"], result["run"])]


def table(results):
    """The table of a measure() per (shape, size), as lines."""
    lines = ["| scene | run: CPU s | clean: CPU s | clean/run CPU time | run: peak MB | clean: peak MB "
             "| clean/run peak memory | wall s: run / clean | same output |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    for (shape, objects), result in results.items():
        run, clean = result["run"], result["clean"]
        cpu, peak = ratios(result, "cpu"), ratios(result, "peak")
        lines.append(
            f"| {shape} {benchlib.size_name(objects)} ({result['scene_mb']:.0f} MB) "
            f"| {benchlib.show([x.cpu for x in run])} | {benchlib.show([x.cpu for x in clean])} "
            f"| **{benchlib.show(cpu)}** | {benchlib.show([x.peak for x in run], 0)} "
            f"| {benchlib.show([x.peak for x in clean], 0)} | **{benchlib.show(peak)}** "
            f"| {statistics.median(x.wall for x in run):.2f} / {statistics.median(x.wall for x in clean):.2f} "
            f"| {'yes' if result['same_output'] else '**no**'} |")
    lines.append("")
    for (shape, objects), result in results.items():
        cpu, peak = statistics.median(ratios(result, "cpu")), statistics.median(ratios(result, "peak"))
        lines.append(f"{shape} {benchlib.size_name(objects)}: clean/run time {cpu:.2f}x (target <= {TIME_TARGET}x: "
                     f"{'met' if cpu <= TIME_TARGET else 'MISSED'}), peak memory {peak:.2f}x (target <= "
                     f"{MEMORY_TARGET}x: {'met' if peak <= MEMORY_TARGET else 'MISSED'})")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="100k", help="objects per scene, comma-separated (10k, 100k, 1m, 10m)")
    parser.add_argument("--shapes", default="flat,chain", help="flat, chain or both")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    sizes = [benchlib.parse_size(s) for s in args.sizes.split(",")]
    shapes = args.shapes.split(",")
    if any(s not in ("flat", "chain") for s in shapes) or args.rounds < 1:
        parser.error("shapes are flat and chain; rounds at least 1")
    benchlib.build("standin", "orphanex")
    print(f"clean against run (load, remove every tag, save indented), {args.rounds} rounds; {benchlib.machine()}")
    print()
    results = {}
    for shape in shapes:
        for objects in sizes:
            results[(shape, objects)] = measure(objects, shape, args.rounds)
    print("\n".join(table(results)))


if __name__ == "__main__":
    main()
