#!/usr/bin/env bash
# Benchmark of the corrections against a plain copy.
#
# Builds orvandel-cli in release mode, writes a recording of 1,000,000 records
# (about 1.8 GB) with `orvandel-cli sample` into a temporary folder (in
# /dev/shm when it has room, so that disk writeback does not blur the
# figures), then times, over several repetitions taken in turn: a copy of
# the input with cp, each of the five corrections alone, the whole chain of
# four steps (writing every file, with --final-only and with --dry-run),
# each correction and the chain with --report, `orvandel-cli info` and
# `orvandel-cli info --check`. Prints the median time of each, its
# ratio to the copy and its peak resident anonymous memory (RssAnon: the
# mapped input is not counted), checks them against the targets, and removes
# everything it wrote.
#
#   ./bench/run.sh                     # 1,000,000 records, 5 repetitions
#   ORVANDEL_BENCH_RECORDS=100000 ORVANDEL_BENCH_REPEATS=3 ./bench/run.sh
#
# Then runs bench/jobs.sh (process --jobs 2 against --jobs 1 on 64 small
# recordings) with the same build.
#
# Exit status 0 when every target is met, 1 when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

records=${ORVANDEL_BENCH_RECORDS:-1000000}
repeats=${ORVANDEL_BENCH_REPEATS:-5}
build=${ORVANDEL_BENCH_BUILD:-build/bench-release}

source tools/deps.sh
ensure_packages g++ make cmake libcli11-dev nlohmann-json3-dev libssl-dev

echo "Building in release mode in $build ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target orvandel-cli >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -o "$build/bench-measure" bench/Measure.cpp
cli=$(realpath "$build/src/cli/orvandel-cli")
measure=$(realpath "$build/bench-measure")

# The input, and the chain's four video files or the eight files priming
# memory for them (see prime below); in /dev/shm only when memory holds them.
input_bytes=$((16384 + records * 1828))
needed=$((input_bytes * 9 + 256 * 1024 * 1024))
folder_root=${TMPDIR:-/tmp}
available_memory=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 1024))
if [ -d /dev/shm ] && [ "$(df --output=avail -B1 /dev/shm | tail -1)" -gt "$needed" ] &&
    [ "$available_memory" -gt "$needed" ]; then
    folder_root=/dev/shm
fi
work=$(mktemp -d "$folder_root/orvandel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Writing $records records in $work ..."
"$cli" sample --records "$records" in.qvt

# Four copies in a row, each of the one before, as the chain reads each
# step's output: the copy's share of the chain's work.
echo 'cp in.qvt c1.qvt && cp c1.qvt c2.qvt && cp c2.qvt c3.qvt && cp c3.qvt c4.qvt' >copy4.sh

# name|video files it writes|command; outputs are removed after every run.
steps=(
    "cp (copy of the input)|1|cp in.qvt copy.qvt"
    "cp four times in a row|4|sh copy4.sh"
    "duplicate removal|1|$cli process --quiet --remove-duplicates in.qvt"
    "fields correction|1|$cli process --quiet --fields in.qvt"
    "order correction|1|$cli process --quiet --order in.qvt"
    "smoothing|1|$cli process --quiet --smooth in.qvt"
    "smoothing without binning|1|$cli process --quiet --smooth --no-binning in.qvt"
    "retiming|1|$cli process --quiet --retime in.qvt"
    "whole chain (4 steps)|4|$cli process --quiet --remove-duplicates --fields --order --smooth in.qvt"
    "chain, --final-only|1|$cli process --quiet --final-only --remove-duplicates --fields --order --smooth in.qvt"
    "chain, --dry-run|0|$cli process --quiet --dry-run --remove-duplicates --fields --order --smooth in.qvt"
    "duplicate removal, --report|1|$cli process --quiet --report r.jsonl --remove-duplicates in.qvt"
    "fields correction, --report|1|$cli process --quiet --report r.jsonl --fields in.qvt"
    "order correction, --report|1|$cli process --quiet --report r.jsonl --order in.qvt"
    "smoothing, --report|1|$cli process --quiet --report r.jsonl --smooth in.qvt"
    "smoothing without binning, --report|1|$cli process --quiet --report r.jsonl --smooth --no-binning in.qvt"
    "retiming, --report|1|$cli process --quiet --report r.jsonl --retime in.qvt"
    "whole chain, --report|4|$cli process --quiet --report r.jsonl --remove-duplicates --fields --order --smooth in.qvt"
    "info|0|$cli info in.qvt"
    "info --check|0|$cli info --check in.qvt"
)

# The status each run ends with: 0, but info --check says with 1 that the
# sample recording needs corrections.
declare -A expected_status=(["info --check"]=1)

# A virtual machine may hand memory that its guest freed back to its host,
# and writing to such memory again is then several times slower than writing
# to memory in use. On the project's machines this happens within seconds of
# the freeing, and only to part of what was freed. So that every run, the
# copies included, writes to memory in the same state, twice the memory it is
# about to fill (two input sizes per video file it writes) is written and
# freed just before it starts: with only once as much, the third and fourth
# of four copies in a row were found to take 1.5 and 3 times as long as the
# first, and with none, up to 7 times.
prime() {
    local k
    for ((k = 1; k <= 2 * $1; ++k)); do cp in.qvt "prime$k.tmp"; done
    rm -f prime*.tmp
}

echo "Warming up ..."
"$cli" process --quiet --remove-duplicates --fields --order --smooth in.qvt >/dev/null
rm -f in_*

declare -A times peaks
for ((repeat = 1; repeat <= repeats; ++repeat)); do
    echo "Repetition $repeat of $repeats ..."
    for step in "${steps[@]}"; do
        IFS='|' read -r name fills line <<<"$step"
        read -r -a command <<<"$line"
        prime "$fills"
        read -r seconds peak status < <("$measure" "${command[@]}" 2>"$work/stderr")
        if [ "$status" -ne "${expected_status[$name]:-0}" ]; then
            echo "$name failed with status $status:" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        times[$name]+="$(printf '%.3f' "$seconds") "
        peaks[$name]+="$peak "
        rm -f copy.qvt c?.qvt in_* r.jsonl
    done
done

median() {  # median of the numbers given (the lower middle one for an even count)
    local sorted
    sorted=($(printf '%s\n' "$@" | sort -g))
    echo "${sorted[$(((${#sorted[@]} - 1) / 2))]}"
}
largest() {
    printf '%s\n' "$@" | sort -g | tail -1
}

copy_time=$(median ${times["cp (copy of the input)"]})
four_copies_time=$(median ${times["cp four times in a row"]})
memory_limit_kib=$(((64 * 1024 * 1024 + 16 * records) / 1024))
missed=0
echo
echo "Orvandel benchmark, $(date '+%Y-%m-%d %H:%M')"
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
     "$(free -g | awk '/^Mem:/ {print $2}') GB memory, Linux $(uname -r)"
echo "Input: $records records, $input_bytes bytes, in $folder_root; median of $repeats repetitions"
echo
printf '| %-35s | %9s | %13s | %13s | %17s | %-6s |\n' "run" "time (s)" "fastest-slowest" "ratio to copy" "peak RssAnon (MB)" "target"
printf '|%s|%s|%s|%s|%s|%s|\n' "-------------------------------------" "-----------" "-----------------" "---------------" "-------------------" "--------"
for step in "${steps[@]}"; do
    name=${step%%|*}
    time=$(median ${times[$name]})
    peak=$(largest ${peaks[$name]})
    ratio=$(awk -v t="$time" -v c="$copy_time" 'BEGIN { printf "%.2f", t / c }')
    case "$name" in
    *--report) limit="" ;;
    cp*) limit="" ;;
    whole*) limit=4.2 ;;
    *final-only) limit=1.4 ;;
    *dry-run) limit=0.5 ;;
    info) limit="" ;;
    "info --check") limit=0.5 ;;
    retiming) limit=1.1 ;;
    *) limit=1.0 ;;
    esac
    verdict="met"
    if [ -n "$limit" ] && awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then verdict="MISSED"; fi
    # The chain also against the four copies it stands in for, and a run
    # with a report against the same run without one.
    case "$name" in
    *--report)
        base=${name%, --report}
        [ "$base" = "whole chain" ] && base="whole chain (4 steps)"
        plain=$(median ${times[$base]})
        awk -v t="$time" -v p="$plain" 'BEGIN { exit !(t > 1.3 * p) }' && verdict="MISSED" ;;
    whole*)
        awk -v t="$time" -v f="$four_copies_time" 'BEGIN { exit !(t > 0.95 * f) }' && verdict="MISSED" ;;
    retiming)
        # No slower than smoothing, in the same run.
        smoothing=$(median ${times[smoothing]})
        awk -v t="$time" -v s="$smoothing" 'BEGIN { exit !(t > s) }' && verdict="MISSED" ;;
    esac
    if [ "$peak" -gt "$memory_limit_kib" ]; then verdict="MISSED"; fi
    case "$name" in cp*) verdict="-" ;; esac
    [ "$verdict" = "MISSED" ] && missed=1
    case "$name" in
    *--report) verdict="$verdict, $(awk -v t="$time" -v p="$plain" 'BEGIN { printf "%.2f", t / p }') x without" ;;
    esac
    range="$(printf '%s\n' ${times[$name]} | sort -g | head -1)-$(largest ${times[$name]})"
    printf '| %-35s | %9.3f | %15s | %13s | %17.1f | %-6s |\n' "$name" "$time" "$range" "$ratio" \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$verdict"
done
echo
echo "Targets: each correction at most 1.0 times the copy (retiming 1.1 times, and no slower than smoothing);" \
     "the whole chain at most 4.2 times the copy" \
     "and 0.95 times the four copies; with --final-only at most 1.4 times, with --dry-run and info --check 0.5 times;" \
     "a run with --report at most 1.3 times the same run without;" \
     "peak RssAnon at most 64 MB + 16 B per record = $(awk -v k="$memory_limit_kib" 'BEGIN { printf "%.1f", k / 1024 }') MB" \
     "(MB = 2^20 bytes; the largest of the repetitions)."

# Many small recordings, two at a time against one at a time.
echo
ORVANDEL_BENCH_BUILD="$build" ORVANDEL_BENCH_REPEATS="$repeats" "$root/bench/jobs.sh" || missed=1
exit "$missed"
