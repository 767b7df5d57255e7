#!/usr/bin/env bash
# Builds the benchmarks in Release (build/bench), runs them twice a minute
# apart and prints every figure with its spread: each module run against its
# host-side reference (the ratio of the two, timed by the thread's CPU time;
# BENCH_CLOCK=wall for wall time), the list walk's cost per row, the census
# against RapidJSON's own SAX reader, and clean against run on a quick size.
# A figure the two runs do not reproduce within 10 % is shown with both runs.
# The machine's CPU model and load head the output. Extra arguments go to
# every benchmark program (e.g. --benchmark_filter=TagList); --once makes a
# single pass; --clean-size 1m changes clean against run's size. About 4
# minutes on 2 cores (plus the Release build and the scenes the first time).
# The other scripts: bench/census_vs_python.py, bench/census_limit.py,
# bench/clean_vs_run.py, bench/model_io.py and bench/hostile_sizes.py.
set -euo pipefail
exec python3 "$(dirname "$0")/run.py" "$@"
