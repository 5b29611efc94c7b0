#!/usr/bin/env bash
# Runs the example workflow on this machine and checks what it makes:
# summary.csv against what the recordings hold, the corrected files against
# orvandel-cli run by hand, a recording that cannot be read, the files it
# must leave alone, and that a second run redoes only what is out of date.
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
snake --cores 2 >"$tmp/first.out" 2>&1 || {
    cat "$tmp/first.out"
    fail "the workflow did not run"
}

# ---- summary.csv: one row per recording, sorted by name
summary=$tmp/run/out/summary.csv
[ "$(head -n 1 "$summary")" = "recording,complete,duplicatesFound,fieldsCorrected,outOfOrderFound,framePeriod,final" ] ||
    fail "summary.csv header: $(head -n 1 "$summary")"
[ "$(wc -l <"$summary")" -eq 4 ] || fail "summary.csv has $(wc -l <"$summary") lines, 4 expected"
row() { grep -F "$1" "$summary" || fail "no row for $1"; }
[ "$(cut -d, -f1 "$summary" | tail -n +2)" = "$(printf '%s\n' "$recs/a session.qvt" "$recs/broken.qvt" "$recs/day2/b.qvt")" ] ||
    fail "summary.csv rows: $(cut -d, -f1 "$summary")"
for line in "${expected[@]}"; do
    recording=${line%%,*}
    got=$(row "$recording,")
    [ "$(cut -d, -f1-5 <<<"$got")" = "$line" ] || fail "row $got, expected $line,..."
    [[ "$(cut -d, -f6 <<<"$got")" =~ ^3[0-9]{4}\.[0-9]+$ ]] || fail "frame period in $got"
done
[ "$(row "$recs/broken.qvt,")" = "$recs/broken.qvt,false,,,,," ] || fail "row of the broken recording: $(row broken.qvt)"
grep -q "the run ended early" "$tmp/run/out/logs/broken.log" || fail "the broken recording's log does not say it ended early"
# Its report names the step that failed and its messages.
python3 - "$tmp/run/out/broken.report.jsonl" <<'EOF' || fail "the broken recording's report: $(cat "$tmp/run/out/broken.report.jsonl")"
import json, sys
run = json.loads(open(sys.argv[1]).read())
assert run["complete"] is False and run["failedStep"] == "duplicates" and run["messages"]
EOF

# ---- the corrected files are those orvandel-cli makes by hand
mkdir "$tmp/by-hand"
cp "$recs/day2/b.qvt" "$tmp/by-hand/"
(cd "$tmp/by-hand" && "$cli" process --quiet --remove-duplicates --fields --order --smooth b.qvt >/dev/null)
[ "$(row day2/b.qvt, | cut -d, -f7)" = "out/day2/b_DupRem_PrcFields_OrdCor_Smoothed.qvt" ] ||
    fail "final file of day2/b: $(row day2/b.qvt,)"
made=0
for file in "$tmp/by-hand/"b_*; do
    cmp "$file" "$tmp/run/out/day2/${file##*/}" || fail "${file##*/} differs from orvandel-cli's by hand"
    made=$((made + 1))
done
[ "$made" -eq 7 ] || fail "$made files by hand, 7 expected"
[ "$(ls "$tmp/run/out/day2")" = "$( (cd "$tmp/by-hand" && ls b_*; echo b.report.jsonl) | sort)" ] ||
    fail "out/day2 holds: $(ls "$tmp/run/out/day2")"
[ ! -e "$tmp/run/out/a session.qvt" ] || fail "the link to a recording was left in the results"

# ---- the recordings' folder is only read
after=$(cd "$recs" && find . -type f -exec sha256sum {} + | sort)
[ "$before" = "$after" ] || fail "the recordings' folder changed"

# ---- a second run does nothing; a newer recording is redone, and the summary
jobs_to_run() { snake --cores 2 --dry-run --quiet "$@" 2>&1 | awk '$1 == "correct" || $1 == "summary" { printf "%s %s ", $1, $2 }'; }
[ -z "$(jobs_to_run)" ] || fail "a second run would run: $(jobs_to_run)"
touch "$recs/day2/b.qvt"
[ "$(jobs_to_run)" = "correct 1 summary 1 " ] || fail "after touching one recording: $(jobs_to_run)"
# The steps are part of a recording's job: other steps redo every recording.
settings=(final_only=True)
[ "$(jobs_to_run)" = "correct 3 summary 1 " ] || fail "changing the steps does not redo every recording"

# ---- a results folder inside the recordings' folder is not searched (a job
# elsewhere may have a link to its recording there)
mkdir "$recs/out"
ln -s "$recs/day2/b.qvt" "$recs/out/b.qvt"
settings=(results="$recs/out")
[ "$(jobs_to_run --forceall)" = "correct 3 summary 1 " ] || fail "the results folder inside the recordings' was searched"
rm -r "$recs/out"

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
refused results="$recs"
echo "workflow test: passed"
