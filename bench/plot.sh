#!/usr/bin/env bash
# Benchmark of the interval plots.
#
# Builds orvandel-cli and bench/PlotMeasure.cpp in release mode (in
# build/bench-plot) and times the thinning and drawing of a figure on the
# timestamps of a sample recording of 10,000,000 records made in memory: one
# file and two (input and corrected), as PNG and as SVG at the default size.
# Targets: each at most 3 s, each SVG at most 3 MB.
#
# With ORVANDEL_BENCH_PLOT_FILE=1 it also writes such a recording to disk
# (about 18 GB; skipped when $TMPDIR or /tmp has less room) and times
# `orvandel-cli plot` on it from the command line, file reading included,
# next to `orvandel-cli info` (which reads the file the same way), then
# removes it.
#
#   ./bench/plot.sh
#   ORVANDEL_BENCH_RECORDS=1000000 ORVANDEL_BENCH_REPEATS=3 ./bench/plot.sh
#
# Exit status 0 when every target is met, 1 when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

records=${ORVANDEL_BENCH_RECORDS:-10000000}
repeats=${ORVANDEL_BENCH_REPEATS:-5}
build=${ORVANDEL_BENCH_BUILD:-build/bench-plot}

source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}"

echo "Building in release mode in $build ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=OFF -DORVANDEL_BENCH_PROGRAMS=ON >/dev/null
cmake --build "$build" -j2 --target orvandel-cli orvandel-plot-measure >/dev/null
cli=$(realpath "$build/src/cli/orvandel-cli")

echo
echo "Interval plot benchmark, $(date '+%Y-%m-%d %H:%M')"
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
     "$(free -g | awk '/^Mem:/ {print $2}') GB memory, Linux $(uname -r)"
echo "Thinning and drawing, $records records in memory, 1200 x 800; median of $repeats repetitions"
echo
table=$(QT_QPA_PLATFORM=offscreen "$build/bench/orvandel-plot-measure" "$records" "$repeats")
echo "$table"
missed=0
while IFS='|' read -r _ name seconds size _; do
    name=$(echo "$name" | sed 's/ *$//; s/^ *//')
    case "$name" in figure | -*) continue ;; esac
    if awk -v t="$seconds" 'BEGIN { exit !(t > 3) }'; then echo "MISSED: $name took more than 3 s"; missed=1; fi
    if [[ "$name" == *SVG ]] && awk -v s="$size" 'BEGIN { exit !(s > 3000) }'; then
        echo "MISSED: $name is larger than 3 MB"
        missed=1
    fi
done <<<"$table"
echo
echo "Targets: each figure drawn in at most 3 s, each SVG at most 3 MB (MB = 10^6 bytes)."

if [ "${ORVANDEL_BENCH_PLOT_FILE:-0}" = "1" ]; then
    folder_root=${TMPDIR:-/tmp}
    needed=$((16384 + records * 1828 + 2 * 1024 * 1024 * 1024))
    if [ "$(df --output=avail -B1 "$folder_root" | tail -1)" -lt "$needed" ]; then
        echo "Not enough room in $folder_root for a recording of $records records: skipped."
    else
        work=$(mktemp -d "$folder_root/orvandel-plot-bench-XXXXXX")
        trap 'rm -rf "$work"' EXIT
        echo
        echo "Writing $records records in $work ..."
        "$cli" sample --records "$records" "$work/in.qvt"
        run() {  # prints the wall-clock seconds of the command
            local start end
            start=$(date +%s.%N)
            "$@" >/dev/null
            end=$(date +%s.%N)
            awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
        }
        echo "From the command line, the file just written (mostly in the page cache):"
        for attempt in 1 2 3; do
            echo "  plot PNG $(run "$cli" plot "$work/in.qvt" -o "$work/in.png") s," \
                 "plot SVG $(run "$cli" plot "$work/in.qvt" -o "$work/in.svg") s," \
                 "info $(run "$cli" info "$work/in.qvt") s"
        done
        echo "  SVG: $(stat -c %s "$work/in.svg") bytes"
    fi
fi
exit "$missed"
