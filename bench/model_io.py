#!/usr/bin/env python3
"""Loading and saving the host's model on the 1M-object scene of
benchlib.census_scene (about 122 MB, indented): bench/model_io_bench.cpp
loads it, saves it indented (as `save` writes) and compact (as `clean`
writes), one round a process. Prints per phase the CPU time, wall time,
throughput (MB/s of the file read or written, by CPU time) and peak
memory, medians with their spread, and the model's size. Against the
baseline recorded in bench/model_io_baseline.json (the code before the
fast reader and writer): the speed-up per phase and whether the model's
memory stayed. Targets: load at least 2x the baseline's speed, save at
least 1.5x, the model's size and the load's peak at most 2 % above the
baseline's.

    bench/model_io.py [ROUNDS] [--record-baseline]     (default 5 rounds; about 1 minute)

--record-baseline writes this run's medians as the baseline (commit,
machine, date); the speed-ups compare only runs on the same CPU model.
"""
import datetime
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

BASELINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "model_io_baseline.json")
PHASES = ("load", "save-indented", "save-compact")
TARGETS = {"load": 2.0, "save-indented": 1.5, "save-compact": 1.5}
MEMORY_SLACK = 1.02


def measure(rounds):
    """{phase: [(wall, cpu, peak_mb, model_mb, bytes) per round]}."""
    scene = benchlib.census_scene()
    program = os.path.join(benchlib.BUILD, "bench", "model_io_bench")
    out = os.path.join(benchlib.DATA, "model_io_out.json")
    benchlib.run([program, scene, out])  # untimed: the scene into the page cache
    phases = {p: [] for p in PHASES}
    for _ in range(rounds):
        for line in benchlib.run([program, scene, out], stdout=-1).out.splitlines():
            name, *values = line.split()
            phases[name].append(tuple(float(v) for v in values))
    return phases


def medians(phases):
    result = {}
    for name, rows in phases.items():
        wall, cpu, peak, model, size = zip(*rows)
        result[name] = {"cpu_s": statistics.median(cpu), "wall_s": statistics.median(wall),
                        "peak_mb": statistics.median(peak), "bytes": size[0]}
        if name == "load":
            result[name]["model_mb"] = statistics.median(model)
    return result


def table(phases, baseline):
    lines = ["| phase | CPU s | wall s | MB/s (CPU) | peak MB during it | model MB |",
             "|---|---:|---:|---:|---:|---:|"]
    for name, rows in phases.items():
        wall, cpu, peak, model, size = zip(*rows)
        mb = size[0] / 1e6
        lines.append(f"| {name} ({mb:.0f} MB) | {benchlib.show(cpu, 3)} | {benchlib.show(wall, 3)} "
                     f"| {benchlib.show([mb / c for c in cpu], 0)} | {benchlib.show(peak, 0)} "
                     f"| {benchlib.show(model, 0) if name == 'load' else ''} |")
    lines.append("")
    if baseline is None:
        lines.append(f"no baseline ({os.path.relpath(BASELINE, benchlib.ROOT)}): record one with --record-baseline")
        return lines
    now = medians(phases)
    same_cpu = baseline["cpu"] == benchlib.cpu_model()
    lines.append(f"against the baseline of {baseline['commit']} ({baseline['date']}, {baseline['cpu']}"
                 f"{'' if same_cpu else '; ANOTHER CPU MODEL: the speed-ups compare two machines'}):")
    for name in PHASES:
        speedup = baseline[name]["cpu_s"] / now[name]["cpu_s"]
        lines.append(f"- {name}: {speedup:.2f}x the baseline's speed (CPU time {baseline[name]['cpu_s']:.3f} s -> "
                     f"{now[name]['cpu_s']:.3f} s); target >= {TARGETS[name]}x: "
                     f"{'met' if speedup >= TARGETS[name] else 'MISSED'}")
    model, peak = now["load"]["model_mb"], now["load"]["peak_mb"]
    kept = model <= baseline["load"]["model_mb"] * MEMORY_SLACK and peak <= baseline["load"]["peak_mb"] * MEMORY_SLACK
    lines.append(f"- memory: model {model:.0f} MB (baseline {baseline['load']['model_mb']:.0f}), load peak {peak:.0f} MB "
                 f"(baseline {baseline['load']['peak_mb']:.0f}); target: unchanged (at most 2 % more): "
                 f"{'met' if kept else 'MISSED'}")
    return lines


def main():
    args = [a for a in sys.argv[1:] if a != "--record-baseline"]
    rounds = int(args[0]) if args else 5
    benchlib.build("standin", "orphanex", "model_io_bench")
    phases = measure(rounds)
    baseline = json.load(open(BASELINE)) if os.path.exists(BASELINE) else None
    print(f"model load and save of {benchlib.census_scene()}, {rounds} rounds; {benchlib.machine()}")
    print()
    print("\n".join(table(phases, baseline)))
    if "--record-baseline" in sys.argv[1:]:
        commit = subprocess.run(["git", "-C", benchlib.ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True).stdout.strip()
        record = {"commit": commit, "date": datetime.date.today().isoformat(), "cpu": benchlib.cpu_model(),
                  "rounds": rounds, **medians(phases)}
        with open(BASELINE, "w") as out:
            json.dump(record, out, indent=2)
            out.write("\n")
        print(f"\nbaseline written to {os.path.relpath(BASELINE, benchlib.ROOT)}")


if __name__ == "__main__":
    main()
