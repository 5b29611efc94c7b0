#!/usr/bin/env bash
# Runs the example workflow on this machine and checks what it makes: a
# recording that cannot be read fails its job while --keep-going corrects the
# others and summary.csv waits; then summary.csv against what the recordings
# hold, the corrected files (the declared outputs) against orvandel-cli run by
# hand for several choices of steps, the files it must leave alone, and that
# a second run redoes only what is out of date.
#
#   local_workflow_test.sh ORVANDEL_CLI WORKFLOW_DIR
set -euo pipefail

cli=$(realpath "$1")
workflow=$(realpath "$2")
export USER=${USER:-$(id -un)}
export LC_ALL=C

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvandel-workflow.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "workflow test: FAILED: $*"
    exit 1
}

recs=$tmp/recordings
mkdir -p "$recs/day2" "$tmp/run"
# Each recording's line in summary.csv, as sample says what it put in.
expected=()
sample() {
    local name=$1 seed=$2 said
    said=$("$cli" sample --records 2500 --seed "$seed" "$recs/$name.qvt")
    local counts
    counts=$(sed -n 's/.*records, \([0-9]*\) duplicates, \([0-9]*\) swapped fields, \([0-9]*\) out of order$/\1,\2,\3/p' <<<"$said")
    [ -n "$counts" ] || fail "sample said: $said"
    expected+=("$recs/$name.qvt,true,$counts")
}
sample "a session" 11 # a space in the name
sample day2/b 12
printf 'not a recording' >"$recs/broken.qvt"
# What the corrections wrote earlier beside a recording is not a recording.
cp "$recs/day2/b.qvt" "$recs/day2/b_DupRem.qvt"
: >"$recs/notes.txt"
before=$(cd "$recs" && find . -type f -exec sha256sum {} + | sort)

# Runs snakemake with the options given, and with the settings in $settings
# after these (a second --config would replace the first).
settings=()
snake() {
    (cd "$tmp/run" && snakemake --snakefile "$workflow/Snakefile" "$@" \
        --config recordings="$recs" results=out orvandel_cli="$cli" "${settings[@]}")
}
# ---- a recording that fails fails its job and the call; --keep-going
# corrects the others, and summary.csv is not written
out=$tmp/run/out
if snake --cores 2 --keep-going >"$tmp/first.out" 2>&1; then
    cat "$tmp/first.out"
    fail "the workflow succeeded with a recording that cannot be read"
fi
said() { grep -qF "$1" "$tmp/first.out" || { cat "$tmp/first.out"; fail "snakemake did not say: $1"; }; }
said "Error in rule correct:"
said "log: out/logs/broken.log"
said "$recs/broken.qvt: Empty File."
grep -qF "$recs/broken.qvt: Empty File." "$out/logs/broken.log" || fail "the broken recording's log: $(cat "$out/logs/broken.log")"
[ ! -e "$out/summary.csv" ] || fail "summary.csv was written with a recording failed"
[ -z "$(find "$out" -name 'broken*' ! -path "$out/logs/*")" ] || fail "the failed job left: $(find "$out" -name 'broken*')"
for name in "a session" day2/b; do
    [ -s "$out/$name.report.jsonl" ] || fail "--keep-going did not correct $name"
done

# Once the recording is set right (here: gone), only the summary is left to do.
jobs_to_run() { snake "$@" --cores 2 --dry-run --quiet 2>&1 | awk '$1 == "correct" || $1 == "summary" { printf "%s %s ", $1, $2 }'; }
rm "$recs/broken.qvt"
[ "$(jobs_to_run)" = "summary 1 " ] || fail "after the broken recording went: $(jobs_to_run)"
snake --cores 2 >"$tmp/second.out" 2>&1 || {
    cat "$tmp/second.out"
    fail "the workflow did not run"
}

# ---- summary.csv: one row per recording, sorted by name
summary=$out/summary.csv
[ "$(head -n 1 "$summary")" = "recording,complete,duplicatesFound,fieldsCorrected,outOfOrderFound,framePeriod,final" ] ||
    fail "summary.csv header: $(head -n 1 "$summary")"
[ "$(wc -l <"$summary")" -eq 3 ] || fail "summary.csv has $(wc -l <"$summary") lines, 3 expected"
row() { grep -F "$1" "$summary" || fail "no row for $1"; }
[ "$(cut -d, -f1 "$summary" | tail -n +2)" = "$(printf '%s\n' "$recs/a session.qvt" "$recs/day2/b.qvt")" ] ||
    fail "summary.csv rows: $(cut -d, -f1 "$summary")"
for line in "${expected[@]}"; do
    recording=${line%%,*}
    got=$(row "$recording,")
    [ "$(cut -d, -f1-5 <<<"$got")" = "$line" ] || fail "row $got, expected $line,..."
    [[ "$(cut -d, -f6 <<<"$got")" =~ ^3[0-9]{4}\.[0-9]+$ ]] || fail "frame period in $got"
done

# ---- the corrected files are the job's declared outputs, and those
# orvandel-cli makes by hand with the same steps, byte for byte
# Compares day2/b's files in results folder $1 with orvandel-cli process run
# by hand with the options after it.
same_as_by_hand() {
    local results=$1
    shift
    local hand=$tmp/by-hand/$results
    mkdir -p "$hand"
    "$cli" process --quiet --output-dir "$hand" "$@" "$recs/day2/b.qvt" >"$hand.out" 2>&1 ||
        fail "by hand, $*: $(cat "$hand.out")"
    [ "$(ls "$tmp/run/$results/day2")" = "$( (ls "$hand"; echo b.report.jsonl) | sort)" ] ||
        fail "$results/day2 holds: $(ls "$tmp/run/$results/day2"); by hand, $*: $(ls "$hand")"
    # Snakemake knows them all as the job's outputs.
    local declared
    declared=$(snake --cores 1 --summary 2>&1 |
        awk -F '\t' -v folder="$results/day2/" '$3 == "correct" && index($1, folder) == 1 { sub(".*/", "", $1); print $1 }' | sort)
    [ "$declared" = "$(ls "$tmp/run/$results/day2")" ] || fail "declared outputs, $*: $declared"
    local file
    for file in "$hand"/*; do
        cmp "$file" "$tmp/run/$results/day2/${file##*/}" || fail "${file##*/} differs from orvandel-cli's by hand, $*"
    done
}
same_as_by_hand out --remove-duplicates --fields --order --smooth
[ "$(ls "$out/day2" | wc -l)" -eq 8 ] || fail "out/day2 holds: $(ls "$out/day2")"
[ "$(row day2/b.qvt, | cut -d, -f7)" = "out/day2/b_DupRem_PrcFields_OrdCor_Smoothed.qvt" ] ||
    fail "final file of day2/b: $(row day2/b.qvt,)"

# ---- the recordings' folder is only read
after=$(cd "$recs" && find . -type f -exec sha256sum {} + | sort)
[ "$(grep -vF ' ./broken.qvt' <<<"$before")" = "$after" ] || fail "the recordings' folder changed"

# ---- a second run does nothing; a missing output or a newer recording is
# redone, and the summary
[ -z "$(jobs_to_run)" ] || fail "a second run would run: $(jobs_to_run)"
# A corrected file asked for by name is made again when it is missing.
mv "$out/day2/b_DupRem_PrcFields.qvt" "$tmp/"
[ "$(jobs_to_run out/day2/b_DupRem_PrcFields.qvt)" = "correct 1 " ] || fail "a missing corrected file: $(jobs_to_run out/day2/b_DupRem_PrcFields.qvt)"
mv "$tmp/b_DupRem_PrcFields.qvt" "$out/day2/"
touch "$recs/day2/b.qvt"
[ "$(jobs_to_run)" = "correct 1 summary 1 " ] || fail "after touching one recording: $(jobs_to_run)"
# The steps are part of a recording's job: other steps redo every recording.
settings=(final_only=True)
[ "$(jobs_to_run)" = "correct 2 summary 1 " ] || fail "changing the steps does not redo every recording"

# ---- a results folder inside the recordings' folder is not searched
mkdir "$recs/out"
ln -s "$recs/day2/b.qvt" "$recs/out/b.qvt"
settings=(results="$recs/out")
[ "$(jobs_to_run --forceall)" = "correct 2 summary 1 " ] || fail "the results folder inside the recordings' was searched"
rm -r "$recs/out"

# ---- other steps: the options of a step that is off are not passed (or
# orvandel-cli would refuse them), and the declared outputs follow the steps
# and final-only.
#   results folder | settings | orvandel-cli process's options | the final file
choices=(
    "out-final|max_interval=5000 smooth=false retime=true frame_period=33400 final_only=true|--remove-duplicates --max-interval 5000 --fields --order --retime --frame-period 33400 --final-only|b_DupRem_PrcFields_OrdCor_Retimed.qvt"
    "out-nobins|remove_duplicates=false fields=false frame_rate=pal no_binning=true|--order --smooth --no-binning|b_OrdCor_SmoothedNoBins.qvt"
)
for choice in "${choices[@]}"; do
    IFS='|' read -r results chosen options final <<<"$choice"
    read -r -a settings <<<"results=$results $chosen"
    snake --cores 2 >"$tmp/$results.out" 2>&1 || {
        cat "$tmp/$results.out"
        fail "the workflow did not run with $chosen"
    }
    read -r -a options <<<"$options"
    same_as_by_hand "$results" "${options[@]}"
    summary=$tmp/run/$results/summary.csv
    [ "$(row day2/b.qvt, | cut -d, -f7)" = "$results/day2/$final" ] || fail "final file with $chosen: $(row day2/b.qvt,)"
    [[ "$(row day2/b.qvt, | cut -d, -f6)" =~ ^3[0-9]{4}\.[0-9]+$ ]] || fail "frame period with $chosen: $(row day2/b.qvt,)"
done

# ---- settings it cannot use are refused before anything runs
refused() {
    local said
    settings=("$@")
    if said=$(snake --cores 1 --dry-run 2>&1); then fail "ran with $*"; fi
    grep -q "config: " <<<"$said" || fail "with $*: $said"
}
refused smooth=maybe
refused remove_duplicates=false fields=false order=false smooth=false
refused frame_rte=pal
refused retime=true
refused results="$recs"
echo "workflow test: passed"
