#!/usr/bin/env bash
# Fuzzes every target of fuzz/ (the fuzz preset: clang, libFuzzer, ASan and
# UBSan with leak detection) for MINUTES each (default 10), or for N seconds
# each with --seconds N (CI uses 60). Each target starts from its seed corpus
# and what earlier runs here kept (build/fuzz/corpus/TARGET); the census reads
# the loader's inputs: its seeds and all that the loader's run kept.
#
# A finding fails the script (status 1) after printing the target's report
# (what was wrong; for sessions the decoded script, which `standin run`
# replays) and the input in base64 and hex. Crash files stay in
# build/fuzz/findings/TARGET/. Once fixed, a crash file belongs in
# fuzz/regressions/TARGET/, where ctest replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
case "${1:-}" in
  "") ;;
  --seconds) seconds=${2:?--seconds needs a number} ;;
  *[!0-9]*) echo "usage: scripts/fuzz.sh [MINUTES] | --seconds N" >&2; exit 2 ;;
  *) seconds=$(($1 * 60)) ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

declare -A max_len=([scene_file]=8192 [census]=8192 [session]=256)
declare -A inputs_of=([scene_file]=scene_file [census]=scene_file [session]=session)
status=0
for target in scene_file census session; do
  program=build/fuzz/fuzz/fuzz_$target
  work=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target/$(date +%Y%m%d-%H%M%S)
  log=build/fuzz/$target.log
  seeds=(fuzz/corpus/${inputs_of[$target]})
  [[ $target == census ]] && seeds+=(build/fuzz/corpus/scene_file)
  mkdir -p "$work" "$findings"
  echo "== fuzz $target for ${seconds}s"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 nice -n 19 "$program" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=30 -rss_limit_mb=4096 \
      -dict="fuzz/dict/${inputs_of[$target]}.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
      "$work" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    echo "$target: ${runs:-?} runs, no finding"
    rmdir "$findings"
    continue
  fi
  status=1
  echo "$target: FINDING (full log: $log)"
  grep -v '^#[0-9]' "$log" | tail -n 150
  for input in "$findings"/*; do
    [[ -f $input ]] || continue
    echo "-- $input, base64:"
    base64 -w 76 "$input"
    echo "-- hex:"
    xxd "$input" | head -n 256
    if [[ $target == session ]]; then
      echo "-- the session as decoded (up to where it stopped):"
      ORPHANEX_FUZZ_VERBOSE=1 "$program" "$input" 2>&1 | grep -v '^INFO:' | head -n 120 || true
    fi
  done
done
exit $status
