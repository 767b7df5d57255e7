#!/usr/bin/env python3
"""`standin census` against its limit: RapidJSON's own SAX reader counting
the same type codes from the same 1 MB chunked stream
(bench/rapidjson_counter.cpp), iterative as the census reads and
recursive (RapidJSON's fastest), on the 1M-object scene of
bench/census_vs_python.py (about 122 MB, indented). All must count the
same (kind, id) pairs. Each round runs the three, in an order that turns
round, after one untimed run of each. Prints each one's CPU time, wall
time, throughput and peak memory (median and spread), and the census's
throughput as a fraction of each counter's per round (by CPU time).
Targets: at least 1.0x the iterative counter's throughput and 0.8x the
recursive one's; peak memory at most 64 MB.

    bench/census_limit.py [ROUNDS]      (default 5; about 20 s after the scene is written)
"""
import csv
import io
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

THROUGHPUT_TARGETS = {"counter": 1.0, "recursive": 0.8}
MEMORY_TARGET = 64


def census_counts(text):
    rows = csv.DictReader(io.StringIO(text))
    return sorted((r["kind"], int(r["id"]), int(r["count"])) for r in rows if r["record"] == "type")


def counter_counts(text):
    rows = [line.split() for line in text.splitlines() if not line.startswith("bytes ")]
    return sorted((kind, int(id_), int(count)) for kind, id_, count in rows)


COUNTERS = (("counter", "RapidJSON SAX counter, iterative (the limit)"),
            ("recursive", "RapidJSON SAX counter, recursive"))


def measure(rounds):
    """{'census': [Run...], 'counter': [...], 'recursive': [...], 'mb': scene size, 'counts': the agreed counts}."""
    scene = benchlib.census_scene()
    counter = os.path.join(benchlib.BUILD, "bench", "rapidjson_counter")
    commands = [("census", [benchlib.STANDIN, "census", "--format", "csv", scene]),
                ("counter", [counter, scene]),
                ("recursive", [counter, "--recursive", scene])]
    # Untimed: the scene into the page cache, and all must agree.
    a = census_counts(benchlib.run(commands[0][1], stdout=-1).out)
    for name, command in commands[1:]:
        b = counter_counts(benchlib.run(command, stdout=-1).out)
        if a != b:
            sys.exit(f"the census and the {name} counter disagree:\n  census  {a}\n  counter {b}")
    runs = {name: [] for name, _ in commands}
    for r in range(rounds):
        k = r % len(commands)
        for name, command in (commands[k:] + commands[:k])[::1 if r % 2 == 0 else -1]:
            runs[name].append(benchlib.run(command))
    runs["mb"] = os.path.getsize(scene) / 1e6
    runs["counts"] = a
    return runs


def fractions(result, counter):
    """The census's throughput as a fraction of a counter's, per round (CPU time)."""
    return [c.cpu / s.cpu for s, c in zip(result["census"], result[counter])]


def table(result):
    mb = result["mb"]
    lines = ["| reader | CPU s | wall s | MB/s (CPU) | peak MB |", "|---|---:|---:|---:|---:|"]
    for name, label in (("census", "standin census"),) + COUNTERS:
        runs = result[name]
        lines.append(f"| {label} | {benchlib.show([r.cpu for r in runs], 3)} | {benchlib.show([r.wall for r in runs], 3)} "
                     f"| {benchlib.show([mb / r.cpu for r in runs], 0)} | {benchlib.show([r.peak for r in runs], 1)} |")
    lines.append("")
    for name, label in COUNTERS:
        f = statistics.median(fractions(result, name))
        target = THROUGHPUT_TARGETS[name]
        lines.append(f"census throughput / {name} counter's (CPU time, per round): "
                     f"{benchlib.show(fractions(result, name))}; target >= {target}: {'met' if f >= target else 'MISSED'}")
    peak = max(r.peak for r in result["census"])
    lines.append(f"census peak memory: {peak:.1f} MB (highest of the rounds); target <= {MEMORY_TARGET} MB: "
                 f"{'met' if peak <= MEMORY_TARGET else 'MISSED'}")
    return lines


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    benchlib.build("standin", "orphanex", "rapidjson_counter")
    result = measure(rounds)
    counted = ", ".join(f"{kind} {id_}: {count:,}" for kind, id_, count in result["counts"])
    print(f"census of {benchlib.census_scene()} ({result['mb']:.0f} MB; {counted}), {rounds} rounds; "
          f"{benchlib.machine()}")
    print()
    print("\n".join(table(result)))


if __name__ == "__main__":
    main()
