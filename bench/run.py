#!/usr/bin/env python3
"""The whole benchmark run behind bench/run.sh: builds build/bench
(Release), then makes two passes a minute apart, each of
- the module's list and remove + undo runs paired with their host-side
  references (tag_scan_bench, shader_scan_bench), and the list walk per row
  (list_walk_bench), timed by the thread's CPU time (BENCH_CLOCK=wall for
  wall time);
- the census against RapidJSON's SAX counter, iterative and recursive (census_limit.py, 3 rounds);
- clean against run on a 100k-object flat and chain scene (clean_vs_run.py,
  2 rounds; --clean-size to change it),
and prints every figure of both passes: when the two agree within 10 % the
figure is their pooled median with its spread, otherwise both runs are
shown and the figure is marked as not reproducing. Extra arguments go to
every benchmark program (e.g. --benchmark_filter=TagList); --once makes one
pass only. The JSON output, the samples and the text of each program stay
in build/bench/results/.
"""
import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
import census_limit  # noqa: E402
import clean_vs_run  # noqa: E402

PROGRAMS = ("tag_scan_bench", "shader_scan_bench", "list_walk_bench")
OUT = os.path.join(benchlib.BUILD, "results")
PASS_GAP = 60  # seconds from the start of one pass to the start of the next


def run_pass(index, bench_args, clean_size):
    """One pass; answers {'benchmarks': {name: json}, 'samples': {name: {...}},
    'census': measure, 'clean': {shape: measure}, 'started': time}."""
    started = datetime.datetime.now()
    load = open("/proc/loadavg").read().split()[0]
    samples_path = os.path.join(OUT, f"pass{index}.samples.jsonl")
    if os.path.exists(samples_path):
        os.remove(samples_path)
    env = dict(os.environ, BENCH_SAMPLES=samples_path)
    benchmarks = {}
    for program in PROGRAMS:
        out = os.path.join(OUT, f"pass{index}.{program}.json")
        with open(os.path.join(OUT, f"pass{index}.{program}.txt"), "w") as text:
            code = subprocess.call([os.path.join(benchlib.BUILD, "bench", program), f"--benchmark_out={out}",
                                    "--benchmark_out_format=json", *bench_args], stdout=text,
                                   stderr=subprocess.STDOUT, env=env)
        if code != 0:
            sys.exit(f"{program} failed (exit {code}); see {text.name}")
        if os.path.getsize(out) == 0:  # a filter that matched none of its benchmarks
            continue
        for b in json.load(open(out))["benchmarks"]:
            benchmarks[b["name"]] = b
    samples = {}
    if os.path.exists(samples_path):
        for line in open(samples_path):
            record = json.loads(line)
            samples[record["name"]] = record  # the last line of a name is the reported run
    census = census_limit.measure(3)
    clean = {shape: clean_vs_run.measure_quiet(clean_size, shape, 2) for shape in ("flat", "chain")}
    return {"benchmarks": benchmarks, "samples": samples, "census": census, "clean": clean, "started": started,
            "load": load}


def figure(values, digits, target=None, higher_is_better=False):
    """Columns for one figure over the passes: each pass's median (spread),
    whether they agree, the figure, and whether it meets `target`."""
    def meets(x):
        return x >= target if higher_is_better else x <= target

    runs = [benchlib.show(v, digits) if v else "-" for v in values]
    present = [v for v in values if v]
    if not present:
        return runs + ["-", "-", "-"]
    medians = [statistics.median(v) for v in present]
    if len(present) == 1:
        agree, shown, met_by = "one run", benchlib.show(present[0], digits), medians
    elif benchlib.agree(*medians):
        pooled = present[0] + present[1]
        agree, shown, met_by = "yes", benchlib.show(pooled, digits), [statistics.median(pooled)]
    else:
        agree = f"**no** ({abs(medians[0] - medians[1]) / min(medians) * 100:.0f} %)"
        shown = f"{medians[0]:.{digits}f} / {medians[1]:.{digits}f} (both runs)"
        met_by = medians
    if target is None:
        met = "-"
    else:
        hits = sum(meets(m) for m in met_by)
        met = "yes" if hits == len(met_by) else "**no**" if hits == 0 else f"in {hits} of {len(met_by)} runs"
    return runs + [agree, shown, met]


def row(cells):
    return "| " + " | ".join(str(c) for c in cells) + " |"


def print_tables(passes):
    n = len(passes)
    run_heads = [f"run {i + 1}" for i in range(n)]
    heads = run_heads + ["two runs agree (10 %)", "figure"]

    # The paired benchmarks, in the order the programs ran them.
    paired = []
    for p in passes:
        for name, b in p["benchmarks"].items():
            short = name.split("/iterations:")[0].replace("/manual_time", "")
            if "ratio" in b and short not in paired:
                paired.append(short)

    def samples(short, key):
        return [p["samples"].get(short, {}).get(key) for p in passes]

    def bench_json(short):
        for p in reversed(passes):
            for name, b in p["benchmarks"].items():
                if name.split("/iterations:")[0].replace("/manual_time", "") == short:
                    return b
        return None

    print("### Module against reference: time ratio module / reference per iteration (median, spread)")
    print()
    print(row(["benchmark"] + heads + ["target", "met", "module ms", "reference ms", "handle checks per item: module / reference"]))
    print(row(["---"] + ["---:"] * (n + 2) + ["---:", "---", "---:", "---:", "---:"]))
    for short in paired:
        b = bench_json(short)
        target = b["target"] if b and b.get("target") else None
        cols = figure(samples(short, "ratio"), 2, target)
        module = [x for v in samples(short, "module") if v for x in v]
        reference = [x for v in samples(short, "reference") if v for x in v]
        label = short + (" (former reference: collect first, delete after)" if short.endswith("collect-first") else "")
        print(row([label] + cols[:-1] + [f"≤ {target}" if target else "-", cols[-1],
                                          f"{statistics.median(module) * 1e3:.1f}" if module else "-",
                                          f"{statistics.median(reference) * 1e3:.1f}" if reference else "-",
                                          f"{b['module_checks']:.2f} / {b['ref_checks']:.2f}" if b else "-"]))

    floors = sorted({s for p in passes for s in p["samples"] if s.startswith("TagBareCount/")})
    if floors:
        print()
        print("### Floor: the host's own counting walk, ms")
        print()
        print(row(["walk"] + heads))
        print(row(["---"] + ["---:"] * (n + 2)))
        for short in floors:
            values = [[x * 1e3 for x in v] if v else None for v in samples(short, "seconds")]
            print(row([short] + figure(values, 1)[:-1]))

    walks = [s for s in passes[-1]["samples"] if s.startswith("List")]
    if walks:
        print()
        print("### List walk: ns per row (median over iterations, spread)")
        print()
        print(row(["walk / rows"] + heads))
        print(row(["---"] + ["---:"] * (n + 2)))
        for short in walks:
            rows = int(short.split("/")[1])
            values = [[x * 1e9 / rows for x in v] if v else None for v in samples(short, "seconds")]
            print(row([short] + figure(values, 1)[:-1]))

    print()
    print("### Census and clean: ratios to their limits")
    print()
    print(row(["figure"] + heads + ["target", "met"]))
    print(row(["---"] + ["---:"] * (n + 2) + ["---:", "---"]))
    mb = passes[0]["census"]["mb"]
    for counter, label in census_limit.COUNTERS:
        census = [census_limit.fractions(p["census"], counter) for p in passes]
        target = census_limit.THROUGHPUT_TARGETS[counter]
        print(row([f"census throughput / {label.split(' (')[0]}'s (CPU time, {mb:.0f} MB scene)"]
                  + figure(census, 2, target, True)[:-1] + [f"≥ {target}", figure(census, 2, target, True)[-1]]))
    peaks = [[r.peak for r in p["census"]["census"]] for p in passes]
    cols = figure(peaks, 1, census_limit.MEMORY_TARGET)
    print(row(["census peak memory, MB"] + cols[:-1] + [f"≤ {census_limit.MEMORY_TARGET}", cols[-1]]))
    for shape in ("flat", "chain"):
        size = benchlib.size_name(passes[0]["clean"][shape]["scene_objects"])
        for field, label, target in (("cpu", "CPU time", clean_vs_run.TIME_TARGET),
                                     ("peak", "peak memory", clean_vs_run.MEMORY_TARGET)):
            values = [clean_vs_run.ratios(p["clean"][shape], field) for p in passes]
            cols = figure(values, 2, target)
            print(row([f"clean / run, {label}, {shape} {size} objects (every tag removed)"] + cols[:-1]
                      + [f"≤ {target}", cols[-1]]))
    same = all(p["clean"][s]["same_output"] for p in passes for s in ("flat", "chain"))
    print()
    print(f"clean and run wrote the same bytes: {'yes' if same else '**no**'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--once", action="store_true", help="one pass only (no run-to-run check)")
    parser.add_argument("--clean-size", default="100k", help="objects of clean against run's scenes")
    args, bench_args = parser.parse_known_args()
    clean_size = benchlib.parse_size(args.clean_size)
    os.makedirs(OUT, exist_ok=True)
    benchlib.build(*PROGRAMS, "standin", "orphanex", "rapidjson_counter")
    passes = []
    for index in range(1 if args.once else 2):
        if passes:
            time.sleep(max(0.0, PASS_GAP - (time.time() - passes[-1]["start"])))
        start = time.time()
        passes.append(run_pass(index + 1, bench_args, clean_size))
        passes[-1]["start"] = start
        for shape in ("flat", "chain"):
            passes[-1]["clean"][shape]["scene_objects"] = clean_size
    clock = os.environ.get("BENCH_CLOCK", "cpu")
    when = " and ".join(f"{p['started'].strftime('%H:%M:%S')} (load {p['load']})" for p in passes)
    commit = subprocess.run(["git", "-C", benchlib.ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    print(f"{benchlib.machine()}")
    print(f"commit {commit}; clock: {clock} ({'the thread CPU time' if clock == 'cpu' else 'wall time'}); "
          f"{len(passes)} pass(es), started {when}")
    print()
    print_tables(passes)


if __name__ == "__main__":
    main()
