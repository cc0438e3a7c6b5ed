#!/usr/bin/env bash
# Builds the fuzz targets (clang, with the address and undefined-behaviour
# sanitizers) and runs every one of them for SECONDS seconds, all at once,
# each on a core of its own, starting from the seeds in fuzz/corpus. Each
# target's log, the inputs it grew and any input that broke it are kept in
# <build>/fuzz-runs/<target>/. Fails when any target broke.
#
#   tools/fuzz.sh SECONDS [BUILD_FOLDER]     (default build-fuzz)
#
# The targets take the cores this script may run on, in order (run it under
# taskset to choose them); FUZZ_FIRST_CORE skips that many of them first.
set -euo pipefail
seconds=${1:?usage: tools/fuzz.sh SECONDS [BUILD_FOLDER]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${2:-$root/build-fuzz}")
targets=(state_chunk_fuzz bank_files_fuzz ini_fuzz midi_fuzz set_state_fuzz)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVAX_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

# The cores in this process's affinity list ("0-3,8,10-11").
cores=()
IFS=, read -ra ranges <<<"$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
for r in "${ranges[@]}"; do
  cores+=($(seq "${r%-*}" "${r#*-}"))
done
first=${FUZZ_FIRST_CORE:-0}
pids=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  runs="$build/fuzz-runs/$target"
  mkdir -p "$runs/corpus"
  (cd "$runs" && exec taskset -c "${cores[$(((first + i) % ${#cores[@]}))]}" "$build/fuzz/$target" -max_total_time="$seconds" \
     -print_final_stats=1 -artifact_prefix="$runs/" corpus "$root/fuzz/corpus/$target" >log 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$build/fuzz-runs/$target/log"
  if wait "${pids[$i]}"; then
    printf '%-18s %8s exec/s  %s\n' "$target" "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")" ok
  else
    failed=1
    printf '%-18s broke; the input is kept beside %s:\n' "$target" "$log"
    grep -E 'broken:|ERROR: |SUMMARY:|Test unit written' "$log" | head -10
  fi
done
exit $failed
