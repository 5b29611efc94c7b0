#!/usr/bin/env bash
# Benchmark of process --jobs: many small recordings two at a time against
# one at a time.
#
# Builds orvandel-cli in release mode (as bench/run.sh does), writes 64
# recordings of 10,000 records (18.3 MB each, different seeds) with
# `orvandel-cli sample` into a temporary folder (in /dev/shm when it has
# room), then times, over several repetitions taken in turn, the whole chain
# of four steps with --final-only and --changes on all 64 with --jobs 1 and
# with --jobs 2. Each run works in a folder of its own, on links to the
# recordings, so that its outputs land there; the script checks that the two
# wrote the same files and change log, byte for byte, after every pair of
# runs, and once that they print the same stdout. Prints
# the median wall-clock time of each, the files per second, the CPU time
# the runs took (user and system, all threads) and the ratio of files per
# second, checks the ratio against the target (at least 1.5) and removes
# everything it wrote. The machine's load average is printed with them: on a
# machine busy with other work, two threads get a larger share of the
# processors than one, so read the ratio with the load.
#
#   ./bench/jobs.sh                      # 64 recordings, 5 repetitions
#   ORVANDEL_BENCH_REPEATS=3 ORVANDEL_BENCH_FILES=16 ./bench/jobs.sh
#   ORVANDEL_BENCH_JOBS_OPTIONS="--order" ./bench/jobs.sh   # another workload
#
# Exit status 0 when the target is met, 1 when it is missed or the outputs
# differ.
set -euo pipefail
cd "$(dirname "$0")/.."

files=${ORVANDEL_BENCH_FILES:-64}
records=${ORVANDEL_BENCH_FILE_RECORDS:-10000}
repeats=${ORVANDEL_BENCH_REPEATS:-5}
build=${ORVANDEL_BENCH_BUILD:-build/bench-release}
read -r -a options <<<"${ORVANDEL_BENCH_JOBS_OPTIONS:---final-only --remove-duplicates --fields --order --smooth}"

source tools/deps.sh
ensure_packages g++ make cmake libcli11-dev nlohmann-json3-dev libssl-dev

echo "Building in release mode in $build ..."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target orvandel-cli >/dev/null
cli=$(realpath "$build/src/cli/orvandel-cli")

# The recordings, the two runs' outputs (the video files of one run: one per
# step, only the last with --final-only) and the memory primed before a run;
# in /dev/shm only when memory holds them.
video_files=$(printf '%s\n' "${options[@]}" | grep -c -e '--remove-duplicates' -e '--fields' -e '--order' -e '--smooth' || true)
case " ${options[*]} " in *" --final-only "*) video_files=1 ;; *" --dry-run "*) video_files=0 ;; esac
file_bytes=$((16384 + records * 1828))
input_bytes=$((files * file_bytes))
needed=$((input_bytes * (1 + 4 * video_files) + 256 * 1024 * 1024))
folder_root=${TMPDIR:-/tmp}
available_memory=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 1024))
if [ -d /dev/shm ] && [ "$(df --output=avail -B1 /dev/shm | tail -1)" -gt "$needed" ] &&
    [ "$available_memory" -gt "$needed" ]; then
    folder_root=/dev/shm
fi
work=$(mktemp -d "$folder_root/orvandel-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Writing $files recordings of $records records in $work ..."
mkdir recordings one two
names=()
for ((k = 1; k <= files; ++k)); do
    name=$(printf 'rec%03d.qvt' "$k")
    "$cli" sample --records "$records" --seed "$k" "recordings/$name" >/dev/null
    ln -s "../recordings/$name" "one/$name"
    ln -s "../recordings/$name" "two/$name"
    names+=("$name")
done

# Writing to memory the virtual machine's guest freed a moment ago is slow
# (see bench/README.md, Method): before each run, twice the memory it fills
# is written and freed.
prime_mb=$((2 * video_files * input_bytes / 1048576 + 1))
prime() {
    dd if=/dev/zero of=prime.tmp bs=1M count="$prime_mb" status=none
    rm -f prime.tmp
}

# Runs process with --jobs $1 in folder $2 (stdout to $2/stdout when $3 is
# "keep"); prints "wall-clock user system status", in seconds, the times
# those of the process and all its threads (bash's time).
run() {
    local jobs=$1 folder=$2 keep=${3:-} status=0 TIMEFORMAT='%R %U %S'
    local out=/dev/null
    [ "$keep" = keep ] && out=stdout
    { time (cd "$folder" && "$cli" process --quiet "${options[@]}" --changes changes.csv --jobs "$jobs" \
        "${names[@]}" >"$out" 2>"$work/stderr-$jobs"); } 2>"$work/time" || status=$?
    echo "$(cat "$work/time") $status"
}
# Both folders hold the same files, byte for byte (the links excepted);
# prints how many.
same_outputs() {
    local name count=0
    while read -r name; do
        [ -f "two/$name" ] && cmp -s "one/$name" "two/$name" || { echo "two/$name differs" >&2; return 1; }
        count=$((count + 1))
    done < <(cd one && find . -type f | sort)
    [ "$(cd one && find . -type f | wc -l)" = "$(cd two && find . -type f | wc -l)" ] ||
        { echo "the folders hold different files" >&2; return 1; }
    [ "$count" -gt "$files" ] || { echo "too few outputs to compare" >&2; return 1; }
    echo "$count"
}

# First, untimed (and warming up): both write the same bytes and print the
# same stdout.
echo "Checking that --jobs 2 writes what --jobs 1 writes ..."
run 1 one keep >/dev/null
run 2 two keep >/dev/null
compared=$(same_outputs) || { echo "--jobs 2 wrote other bytes than --jobs 1" >&2; exit 1; }
echo "  the same $compared files (stdout and change log included)"
find one two -type f -delete

declare -A times cpu
for ((repeat = 1; repeat <= repeats; ++repeat)); do
    echo "Repetition $repeat of $repeats ..."
    # Taken in turn, the other one first every other repetition.
    order="1 2"
    [ $((repeat % 2)) = 0 ] && order="2 1"
    for jobs in $order; do
        folder=one
        [ "$jobs" = 2 ] && folder=two
        prime
        read -r seconds user system status < <(run "$jobs" "$folder")
        if [ "$status" -gt 1 ]; then
            echo "--jobs $jobs failed with status $status:" >&2
            cat "$work/stderr-$jobs" >&2
            exit 1
        fi
        times[$jobs]+="$(printf '%.3f' "$seconds") "
        cpu[$jobs]+="$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }') "
    done
    same_outputs >/dev/null || { echo "--jobs 2 wrote other bytes than --jobs 1" >&2; exit 1; }
    find one two -type f -delete
done

median() {  # median of the numbers given (the lower middle one for an even count)
    local sorted
    sorted=($(printf '%s\n' "$@" | sort -g))
    echo "${sorted[$(((${#sorted[@]} - 1) / 2))]}"
}

one_time=$(median ${times[1]})
two_time=$(median ${times[2]})
ratio=$(awk -v a="$one_time" -v b="$two_time" 'BEGIN { printf "%.2f", a / b }')
verdict=met
awk -v r="$ratio" 'BEGIN { exit !(r < 1.5) }' && verdict=MISSED
echo
echo "process --jobs, $(date '+%Y-%m-%d %H:%M'); load average at the start $load_before, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
echo "Input: $files recordings of $records records ($file_bytes bytes each), in $folder_root;" \
     "process ${options[*]}; median of $repeats repetitions"
echo
printf '| %-9s | %9s | %15s | %10s | %18s |\n' "run" "time (s)" "fastest-slowest" "files/s" "CPU time (s, u+s)"
printf '|%s|%s|%s|%s|%s|\n' "-----------" "-----------" "-----------------" "------------" "--------------------"
for jobs in 1 2; do
    time=$(median ${times[$jobs]})
    range="$(printf '%s\n' ${times[$jobs]} | sort -g | head -1)-$(printf '%s\n' ${times[$jobs]} | sort -g | tail -1)"
    printf '| --jobs %-2s | %9.3f | %15s | %10.1f | %18.3f |\n' "$jobs" "$time" "$range" \
        "$(awk -v n="$files" -v t="$time" 'BEGIN { print n / t }')" "$(median ${cpu[$jobs]})"
done
echo
echo "--jobs 2 gives $ratio times the files per second of --jobs 1 (target: at least 1.5): $verdict"
[ "$verdict" = met ]
