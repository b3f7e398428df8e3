#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then
# builds every test program again with ASan and UBSan and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${QV_JOBS:-$(nproc)}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# Every test program, the plug-ins and qvhost included; the interpreter's own
# leaks are suppressed (scripts/lsan_python.supp), quietly, since the qvhost
# tests compare its whole output.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
  -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target qv_sanitized_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_python.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1200

# Fuzzing, short: the readers of outside input under libFuzzer (clang), each
# for a bounded time over its seed corpus; a crash fails the run. New inputs
# go to a scratch copy of the corpus, not into the tree.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_FUZZ=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_BUILD_PLUGINS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target qv_fuzzers
fuzz_time=${QV_FUZZ_SECONDS:-20}
fuzz_pids=()
for target in obj_reader scene_file mesh_convert settings_map controller_blob world_blob world_chunks connection_stream \
    legacy_blocks rigid_mod_chunks connectivity_chunks material_library cache_deform cache_groups cache_reader \
    cache_object_chunks image_reader; do
  work=build-fuzz/fuzz-run/$target
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/$target/* "$work/corpus/"
  if [ "$target" = scene_file ]; then
    QV_FUZZ_WRITE_SEED="$work/corpus/current.qvs" build-fuzz/out/bin/fuzz_$target -runs=0 "$work/corpus" \
      >"$work/seed.log" 2>&1
  fi
  if [ "$target" = rigid_mod_chunks ]; then
    QV_FUZZ_WRITE_SEED="$work/corpus" build-fuzz/out/bin/fuzz_$target -runs=0 "$work/corpus" >"$work/seed.log" 2>&1
  fi
  # A smaller quarantine keeps the workers' memory low on an 8-core machine.
  ASAN_OPTIONS=quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1 build-fuzz/out/bin/fuzz_$target "$work/corpus" \
    -max_total_time="$fuzz_time" -rss_limit_mb=2048 -timeout=25 -fork=4 -ignore_crashes=0 \
    -artifact_prefix="$work/artifacts/" >"$work/fuzz.log" 2>&1 &
  fuzz_pids+=("$!:$target")
done
# In fork mode the exit code is the last job's, and 70 (time-out) and 71
# (out of memory) are the ones fork mode counts and goes on from: a run fails
# on a crash, or on any other code. Those inputs stay in the artifacts and
# are counted here.
fuzz_failed=0
for entry in "${fuzz_pids[@]}"; do
  target=${entry#*:}
  rc=0
  wait "${entry%%:*}" || rc=$?
  summary=$(grep -o 'oom/timeout/crash: [0-9/]*' "build-fuzz/fuzz-run/$target/fuzz.log" | tail -n 1 || true)
  crashes=${summary##*/}
  echo "fuzz_$target: exit $rc, ${summary:-no summary}"
  if [ -z "$summary" ] || [ "${crashes:-1}" != 0 ] || { [ "$rc" != 0 ] && [ "$rc" != 70 ] && [ "$rc" != 71 ]; }; then
    echo "fuzz_$target found a crash (build-fuzz/fuzz-run/$target/artifacts):"
    tail -n 60 "build-fuzz/fuzz-run/$target/fuzz.log"
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" = 0 ] && echo "fuzzing: ${#fuzz_pids[@]} targets ran ${fuzz_time}s each without a crash"
exit "$fuzz_failed"
