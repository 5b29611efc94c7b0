#!/usr/bin/env bash
# The Windows orvandel-cli.exe under Wine gives what the Linux orvandel-cli
# gives, on the same samples: sample's bytes; every step of process alone,
# the whole chain, retiming, final-only and dry runs, with their stdout,
# stderr, exit status, every file written, the change log and the report
# (but its timing and the program's name); the report's digests are those
# sha256sum prints; info, info --check and verify agree. Names in UTF-8 and
# paths with '\' work on Windows.
#
# Usage: SameAsLinux.sh WINE ORVANDEL_CLI_EXE LINUX_ORVANDEL_CLI
# The work is done on Wine's drive C: (WINEPREFIX, or ~/.wine), where the
# volume has a serial number.
set -euo pipefail
wine=$1 exe=$2 linux=$3
for program in "$wine" "$exe" "$linux"; do
    [ -x "$program" ] || [ -f "$program" ] || { echo "FAIL: $program is not there"; exit 1; }
done
prefix=${WINEPREFIX:-$HOME/.wine}
[ -d "$prefix/drive_c" ] || { echo "FAIL: no Wine drive C: in $prefix"; exit 1; }
work=$(mktemp -d "$prefix/drive_c/orvandel-same-XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The report's lines without what differs by nature: the program's name in
# "arguments", when it started and how long it took.
normalised_report() {
    sed -E 's/"arguments":\["[^"]*",/"arguments":["orvandel-cli",/; s/"started":"[^"]*"/"started":""/; s/"seconds":[0-9.e+-]+/"seconds":0/' "$1"
}

# Runs the same call in $work/linux with the Linux program and in
# $work/windows with the Windows one, and compares what they print and
# their exit statuses, then every file of the two folders.
both() {
    local name=$1
    shift
    (cd "$work/linux" && "$linux" "$@" >"$work/linux.out" 2>"$work/linux.err"; echo $? >"$work/linux.status") || true
    (cd "$work/windows" && "$wine" "$exe" "$@" >"$work/windows.out" 2>"$work/windows.err"; echo $? >"$work/windows.status") || true
    cmp -s "$work/linux.status" "$work/windows.status" ||
        fail "$name: exit status $(cat "$work/windows.status") on Windows, $(cat "$work/linux.status") on Linux"
    cmp -s "$work/linux.out" "$work/windows.out" || { fail "$name: stdout differs"; diff "$work/linux.out" "$work/windows.out" | head -5; }
    # With several files at a time, messages come in the order the runs give them.
    if [ "${unordered_messages:-0}" = 1 ]; then
        sort -o "$work/linux.err" "$work/linux.err"
        sort -o "$work/windows.err" "$work/windows.err"
    fi
    cmp -s "$work/linux.err" "$work/windows.err" || { fail "$name: stderr differs"; diff "$work/linux.err" "$work/windows.err" | head -5; }
    compare_folders "$name"
}

compare_folders() {
    local name=$1 file
    local linux_files windows_files
    linux_files=$(cd "$work/linux" && find . -type f | sort)
    windows_files=$(cd "$work/windows" && find . -type f | sort)
    [ "$linux_files" = "$windows_files" ] || {
        fail "$name: the folders hold other files"
        diff <(echo "$linux_files") <(echo "$windows_files") | head -10
    }
    while IFS= read -r file; do
        [ -f "$work/windows/$file" ] || continue
        case "$file" in
        *.jsonl)
            cmp -s <(normalised_report "$work/linux/$file") <(normalised_report "$work/windows/$file") ||
                fail "$name: report $file differs"
            ;;
        *) cmp -s "$work/linux/$file" "$work/windows/$file" || fail "$name: $file differs" ;;
        esac
    done <<<"$linux_files"
}

fresh() {
    rm -rf "$work/linux" "$work/windows"
    mkdir -p "$work/linux" "$work/windows"
}

# The samples: the default one, and one without a header block from a clock
# that drops frames, drifts and pauses.
samples=(demo.qvt clock.qvt)
make_samples() {
    both "sample demo.qvt" sample --records 6000 --faults faults.csv --truth truth.csv demo.qvt
    both "sample clock.qvt" sample --records 6000 --seed 7 --no-header --dropped 0.02 --bursts 0.002 \
        --drift-ppm 80 --pauses 2 clock.qvt
}

fresh
make_samples
for sample in "${samples[@]}"; do
    both "info $sample" info "$sample"
    both "info --json $sample" info --json "$sample"
    both "info --check $sample" info --check "$sample"
done

steps=("--remove-duplicates" "--fields" "--order" "--smooth" "--smooth --no-binning" "--retime"
    "--remove-duplicates --fields --order --smooth"
    "--remove-duplicates --fields --order --retime"
    "--remove-duplicates --fields --order --smooth --final-only"
    "--remove-duplicates --fields --order --smooth --dry-run")
for options in "${steps[@]}"; do
    fresh
    make_samples
    # shellcheck disable=SC2086 # the options are words
    both "process $options" process $options --report run.jsonl --changes changes.csv "${samples[@]}"
    unordered_messages=1 both "process $options --json" process $options --json --jobs 2 "${samples[@]}"
done

# The report's digests are sha256sum's, and verify finds them OK.
fresh
make_samples
both "process, every step" process --remove-duplicates --fields --order --smooth --report run.jsonl demo.qvt
while read -r digest name; do
    [ "$(cd "$work/windows" && sha256sum "$name" | cut -d' ' -f1)" = "$digest" ] ||
        fail "the report's digest of $name is not sha256sum's"
done < <(grep -o '"name":"[^"]*","size":[0-9]*,"records":[0-9]*,"sha256":"[0-9a-f]*"' "$work/windows/run.jsonl" |
    sed -E 's/"name":"([^"]*)".*"sha256":"([0-9a-f]*)"/\2 \1/')
[ "$(grep -o '"sha256":"[0-9a-f]*"' "$work/windows/run.jsonl" | wc -l)" -eq 8 ] ||
    fail "the report should hold the input's and seven outputs' digests"
both "verify" verify run.jsonl
grep -q "^8 files: 8 OK, 0 CHANGED, 0 MISSING" "$work/windows.out" || fail "verify: $(cat "$work/windows.out")"
printf 'x' >>"$work/windows/demo_DupRem.qvt"
(cd "$work/windows" && "$wine" "$exe" verify run.jsonl >"$work/verify.out") && fail "verify of a changed file exits 0"
grep -q "^CHANGED demo_DupRem.qvt" "$work/verify.out" || fail "verify does not see the changed file"

# A name in UTF-8 and a path with '\': outputs beside the input, under
# names in UTF-8 on the disk.
fresh
mkdir "$work/windows/sub"
(cd "$work/windows" && "$wine" "$exe" sample --records 500 'sub\dëmo ü.qvt' >/dev/null) || fail "sample of a UTF-8 name"
(cd "$work/windows" && "$wine" "$exe" process --order --quiet 'sub\dëmo ü.qvt' >"$work/windows.out") ||
    fail "process of a UTF-8 name: $(cat "$work/windows.out")"
[ -f "$work/windows/sub/dëmo ü_OrdCor.qvt" ] || fail "no sub/dëmo ü_OrdCor.qvt: $(ls "$work/windows/sub")"
grep -q '^  wrote sub\\dëmo ü_OrdCor.qvt$' "$work/windows.out" || fail "process names the output: $(cat "$work/windows.out")"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "The Windows build gives what the Linux build gives"
