# Shared steps of the fuzz scripts (sourced, not run): configure the clang build with
# libFuzzer, build targets, and run one target for a while over its seeds.
# Usage inside a tests/<folder>/fuzz/run_fuzz.sh:
#   source "$root/tests/fuzz_common.sh"
#   fuzz_build "$root" "$build" <target>...
#   fuzz_run <target> <seconds> "$build" <seed folder> <max input length>

fuzz_build() {
  local root="$1" build="$2"
  shift 2
  cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZIV_FUZZ=ON -DZIV_KIT=ON -DZIV_TESTS=OFF -DZIV_BENCH=OFF >/dev/null
  cmake --build "$build" -j2 --target "$@" >/dev/null
}

# Exits the calling script non-zero on a finding; the input that shows it is left in the
# build folder as <target>-crash-..., the whole output in <target>.log there.
fuzz_run() {
  local target="$1" seconds="$2" build="$3" seeds="$4" max_len="$5"
  local corpus="$build/$target-corpus" log="$build/$target.log" status=0
  mkdir -p "$corpus"
  "$build/bin/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=20 -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" "$seeds" \
    >"$log" 2>&1 || status=$?
  grep -E "^(Done|stat::number_of_executed_units|SUMMARY)|ERROR|Test unit written" "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "$target: finding (exit $status), see $log" >&2
    exit 1
  fi
}
