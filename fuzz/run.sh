#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeds each target's corpus, and runs each
# target in turn for SECONDS (default 60) on one process.
#
#   fuzz/run.sh [SECONDS]
#
# Targets (tests/fuzz): datafile (the data file reader) and chain (every
# correction and the chain through the engine). A corpus is seeded from
# `sample` recordings, the targets' hand-made cases and the crash inputs kept
# in tests/fuzz/regressions/TARGET; it stays in build/fuzz/corpus/TARGET for
# the next run. A crash stops the run with status 1 and leaves the input in
# build/fuzz/crashes/TARGET/: keep it in tests/fuzz/regressions/TARGET once
# fixed, so that the ordinary tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}" clang libclang-rt-14-dev

jobs=$(nproc)
# orvandel-cli for the sample recordings, built as usual.
cmake -S . -B build/fuzz-tools -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz-tools -j"$jobs" --target orvandel-cli
cli=build/fuzz-tools/src/cli/orvandel-cli

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_FUZZ=ON \
    -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" --target orvandel_datafile_fuzz orvandel_chain_fuzz

# The runs write their files in memory when they can.
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}

# Inputs are kept below 64 KiB: a header block and about 26 records, or 35
# records without one.
max_len=65536
status=0
for target in datafile chain; do
    binary=build/fuzz/tests/fuzz/orvandel_${target}_fuzz
    corpus=build/fuzz/corpus/$target
    crashes=build/fuzz/crashes/$target
    mkdir -p "$corpus" "$crashes"
    ORVANDEL_FUZZ_WRITE_CASES="$corpus" "$binary"
    # Small recordings as `sample` writes them: with and without a header
    # block, few and many faults.
    for records in 2 6 20 30; do
        "$cli" sample --records "$records" --seed "$records" --no-header "$corpus/sample-$records" >/dev/null
        "$cli" sample --records "$records" --seed "$records" --duplicates 0.2 --swapped-fields 0.2 \
            --out-of-order 0.2 "$corpus/faults-$records" >/dev/null
    done
    "$cli" sample --records 20 --seed 3 --frame-period 40000 --jitter 5000 "$corpus/pal-20" >/dev/null
    find "tests/fuzz/regressions/$target" -type f ! -name '.*' -exec cp {} "$corpus/" \;

    echo "== $target: $seconds seconds"
    log=build/fuzz/$target.log
    if TMPDIR=$scratch "$binary" "$corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 \
        -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1; then
        grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec" "$log" || tail -5 "$log"
    else
        echo "== $target: the fuzzer found a failure; input in $crashes/"
        tail -60 "$log"
        status=1
    fi
done
exit "$status"
