#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them, keeps their JSON output in
# build/bench/results/ and prints the tables: each module run against its
# host-side reference (median time over the iterations, median ratio and its
# spread), and the list walk's cost per row. Extra arguments go to every
# benchmark program (e.g. --benchmark_filter=TagList). About 3 minutes on 2
# cores. The census and hostile-size figures have their own scripts:
# bench/census_vs_python.py and bench/hostile_sizes.py.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
out=$build/results
mkdir -p "$out"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORPHANEX_BUILD_BENCH=ON &&
  cmake --build "$build" --target tag_scan_bench shader_scan_bench list_walk_bench -j2; } >"$out/build.log" 2>&1; then
  cat "$out/build.log"
  exit 1
fi

for program in tag_scan_bench shader_scan_bench list_walk_bench; do
  "$build/bench/$program" --benchmark_out="$out/$program.json" --benchmark_out_format=json "$@" >"$out/$program.txt"
done

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| benchmark | module ms | reference ms | ratio (median) | ratio spread | target | met | handle checks per item: module / reference |"
echo "|---|---:|---:|---:|---:|---:|---|---:|"
jq -r '.benchmarks[] | select(.ratio != null)
  | "| \(.run_name | sub("/iterations:[0-9]+"; "") | sub("/manual_time"; "")) | \(.module_ms * 10 | round / 10)"
    + " | \(.ref_ms * 10 | round / 10) | \(.ratio * 100 | round / 100)"
    + " | \(.ratio_lo * 100 | round / 100)-\(.ratio_hi * 100 | round / 100) | \(.target)"
    + " | \(if .ratio <= .target then "yes" else "**no**" end)"
    + " | \(.module_checks * 100 | round / 100) / \(.ref_checks * 100 | round / 100) |"' "$out"/tag_scan_bench.json "$out"/shader_scan_bench.json

echo
echo "| floor: the host's own counting walk | ms |"
echo "|---|---:|"
jq -r '.benchmarks[] | select(.ratio == null)
  | "| \(.run_name | sub("/iterations:[0-9]+"; "") | sub("/manual_time"; "")) | \(.real_time * 10 | round / 10) |"' \
  "$out"/tag_scan_bench.json

echo
echo "| list walk | rows | ms | ns per row |"
echo "|---|---:|---:|---:|"
jq -r '.benchmarks[] | select(.run_type == "iteration")
  | (.run_name | split("/")) as $p
  | "| \($p[0]) | \($p[1]) | \(.real_time * 1000 | round / 1000) | \(.real_time * 1e6 / ($p[1] | tonumber) * 10 | round / 10) |"' \
  "$out"/list_walk_bench.json
jq -r '.benchmarks[] | select(.aggregate_name == "BigO" or .aggregate_name == "RMS")
  | "\(.name): \(if .aggregate_name == "RMS" then "\(.rms * 1000 | round / 10) %" else "O(\(.big_o)), \(.real_coefficient * 10 | round / 10) ns per row" end)"' \
  "$out"/list_walk_bench.json
