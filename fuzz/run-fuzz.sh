#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer in a folder of their own,
# runs every target for a bounded time, all at once, and prints what each
# did: executions, coverage (edges and features) and crashes.
#
#   FUZZ_SECONDS  time for each target (default 60)
#   FUZZ_BUILD    build folder (default build-fuzz)
#
# Each target starts from its seed corpus in fuzz/corpus/<target>, which it
# only reads; what it finds goes to <build>/fuzz-corpus/<target>, and an
# input that breaks a property to <build>/fuzz-crashes/<target>/. Exits
# non-zero when any target crashed.
set -eu
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"
jobs="${JOBS:-$(nproc)}"
targets="fuzz_parse_number fuzz_line_reader fuzz_settings fuzz_statistics fuzz_names fuzz_command_tail
  fuzz_journal fuzz_rendered_menu fuzz_line_ends"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  as_root apt-get update
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends "$@"
}

# libFuzzer comes with clang's runtime libraries, packaged per version.
fuzzer_runtime() {
  echo "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
}

command -v clang++ >/dev/null 2>&1 || install_packages clang
if [ ! -f "$(fuzzer_runtime)" ]; then
  install_packages "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZALTO_FUZZ=ON -DZALTO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

logs="$build/fuzz-logs"
# Crashes of earlier runs are not counted again.
rm -rf "$build/fuzz-crashes"
mkdir -p "$logs"
for target in $targets; do
  mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-crashes/$target"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-crashes/$target/" \
    "$build/fuzz-corpus/$target" "fuzz/corpus/$target" >"$logs/$target.log" 2>&1 &
done
# A target that crashes ends early; its crash is counted below.
wait

printf '\n%-20s %8s %12s %8s %9s %8s\n' target seconds executions edges features crashes
failed=0
for target in $targets; do
  log="$logs/$target.log"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  crashes=$(find "$build/fuzz-crashes/$target" -type f | wc -l)
  printf '%-20s %8s %12s %8s %9s %8s\n' "$target" "$seconds" "${executions:-?}" "${edges:-?}" \
    "${features:-?}" "$crashes"
  if [ "$crashes" -ne 0 ] || ! grep -q 'DONE' "$log"; then failed=1; fi
done

if [ "$failed" -ne 0 ]; then
  echo
  echo "A fuzz target failed; its log is in $logs, the inputs it kept in $build/fuzz-crashes:"
  find "$build/fuzz-crashes" -type f
  exit 1
fi
