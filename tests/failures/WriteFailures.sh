#!/usr/bin/env bash
# Real failures through the built orvandel-cli, with no test seam: a
# file-size limit set in this shell (the program ignores SIGXFSZ itself, so a
# write fails with EFBIG part-way as on a full disk), an output name longer
# than the file system allows, outputs of an earlier run under the same
# names, an input that does not exist, and an input that another process
# shortens while the run reads it; and names the call refuses before it
# writes anything: a final name taken by a folder or by a symbolic link to
# the input.
#
# Each failure must give one message on stderr naming the operation and the
# OS error, exit status 1, no temporary (.orvandel-XXXXXX) or partial file,
# the outputs completed before it as a run without the failure writes them,
# earlier files of the other outputs' names untouched, and the input
# unchanged byte for byte (but for the one that is shortened).
#
# Usage: WriteFailures.sh ORVANDEL_CLI SCENARIO
set -u

cli=$(realpath "$1")
scenario=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvandel-failures-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

fail() {
    echo "FAILED ($scenario): $*" >&2
    failures=$((failures + 1))
}

check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    checks=$((checks + 1))
    "$@" || fail "$what"
}

# The whole chain, as a user runs it.
chain=(process --quiet --remove-duplicates --fields --order --smooth)
outputs=(_DupEV.qev _DupRem.qvt _DupRem_PrcFields.qvt _DupRem_PrcFields_OrdCor.qvt
         _DupRem_PrcFields_OrdCorEvOg.qev _DupRem_PrcFields_OrdCorEvMod.qev
         _DupRem_PrcFields_OrdCor_Smoothed.qvt)

# run DIR ARGS...: runs the command line inside DIR; sets $status, and
# $work/out and $work/err hold what it printed.
run() {
    local dir=$1
    shift
    (cd "$dir" && exec "$cli" "$@") >"$work/out" 2>"$work/err"
    status=$?
}

# run_limited DIR KIB ARGS...: the same under a file-size limit of KIB KiB.
run_limited() {
    local dir=$1 limit=$2
    shift 2
    (cd "$dir" && ulimit -f "$limit" && exec "$cli" "$@") >"$work/out" 2>"$work/err"
    status=$?
}

# sample NAME RECORDS SEED: a recording in $work/samples.
sample() {
    mkdir -p "$work/samples"
    "$cli" sample --records "$2" --seed "$3" "$work/samples/$1" >/dev/null || fail "sample $1 could not be written"
}

# reference NAME ARGS...: the outputs of a run without any failure, on a copy
# of sample NAME called in.qvt, in $work/ref-NAME.
reference() {
    local name=$1
    shift
    local dir="$work/ref-$name"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$work/samples/$name" "$dir/in.qvt"
    run "$dir" "$@" in.qvt
    [ "$status" -eq 0 ] || fail "reference run on $name ended with $status: $(cat "$work/err")"
}

# The messages on stderr, less warnings (smoothing's shift) and the tally of a
# call with several files.
messages() {
    grep -v -e ': warning: ' -e '^[0-9]* files: ' "$work/err"
}

# The system's words for an OS error code.
os_words() {
    perl -e '$! = shift; print "$!"' "$1"
}

# expect_failure ERRNO OPERATION_PATTERN: exit status 1 and one message that
# names the operation and gives the OS error once, in words.
expect_failure() {
    local code=$1 operation=$2
    check "exit status $status, expected 1" [ "$status" -eq 1 ]
    local lines
    lines=$(messages | wc -l)
    check "one message expected, got $lines: $(cat "$work/err")" [ "$lines" -eq 1 ]
    check "message does not name the operation /$operation/: $(cat "$work/err")" grep -Eqi "$operation" "$work/err"
    local words
    words=$(os_words "$code")
    check "message does not give the OS error $code ($words) once: $(cat "$work/err")" \
        [ "$(grep -o -F "$words)" "$work/err" | wc -l)" -eq 1 ]
}

# expect_refusal PATH WORDS: exit status 2 and one message, naming PATH and
# saying WORDS (what it is, or the input it is).
expect_refusal() {
    check "exit status $status, expected 2" [ "$status" -eq 2 ]
    local lines
    lines=$(wc -l <"$work/err")
    check "one message expected, got $lines: $(cat "$work/err")" [ "$lines" -eq 1 ]
    check "message does not name $1: $(cat "$work/err")" grep -Fq "$1" "$work/err"
    check "message does not say $2: $(cat "$work/err")" grep -Fq "$2" "$work/err"
}

expect_success() {
    check "exit status $status, expected 0: $(cat "$work/err")" [ "$status" -eq 0 ]
    check "messages on a successful run: $(cat "$work/err")" [ -z "$(messages)" ]
}

# expect_listing DIR NAME...: DIR holds exactly these entries (hidden ones
# included, so a temporary file left behind shows).
expect_listing() {
    local dir=$1
    shift
    local actual expected
    actual=$(ls -A "$dir" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    check "entries of $dir: expected [$(echo $expected)], found [$(echo $actual)]" [ "$actual" = "$expected" ]
}

# expect_words FILE WORDS: the message names FILE and gives the system's
# words for the error after it, as "FILE ... (WORDS)" or "(FILE: WORDS)".
expect_words() {
    check "message does not name $1 with ($2): $(cat "$work/err")" grep -Eq "$(printf '%s' "$1" | sed 's/[.[\*^$]/\\&/g').*[(: ]$2\)" "$work/err"
}

same() {  # same FILE EXPECTED_FILE
    check "$1 differs from $2" cmp -s "$1" "$2"
}

# ---------------------------------------------------------------- scenarios

# A file-size limit: the write that crosses it is cut short and the next one
# fails with EFBIG (27): inside the second block of a large file, inside the
# only block of a smaller one, and in the header block.
size_limit() {
    sample big.qvt 12000 7
    sample small.qvt 300 8
    reference big.qvt "${chain[@]}"
    reference small.qvt "${chain[@]}"

    # A failure in the second block of the first file; the second file is
    # still corrected completely.
    local d="$work/second-block"
    mkdir "$d"
    cp "$work/samples/big.qvt" "$d/big.qvt"
    cp "$work/samples/small.qvt" "$d/small.qvt"
    run_limited "$d" 20000 "${chain[@]}" big.qvt small.qvt
    expect_failure 27 "writ"
    expect_words big_DupRem.qvt "File too large"
    expect_listing "$d" big.qvt small.qvt big_DupEV.qev "${outputs[@]/#/small}"
    same "$d/big_DupEV.qev" "$work/ref-big.qvt/in_DupEV.qev"
    for suffix in "${outputs[@]}"; do same "$d/small$suffix" "$work/ref-small.qvt/in$suffix"; done
    same "$d/big.qvt" "$work/samples/big.qvt"
    same "$d/small.qvt" "$work/samples/small.qvt"

    # The only block of the order correction's video file: no event file follows.
    d="$work/only-block"
    mkdir "$d"
    cp "$work/samples/small.qvt" "$d/in.qvt"
    run_limited "$d" 300 process --quiet --order in.qvt
    expect_failure 27 "writ"
    expect_listing "$d" in.qvt
    same "$d/in.qvt" "$work/samples/small.qvt"

    # The header block of the second output.
    d="$work/header-block"
    mkdir "$d"
    cp "$work/samples/small.qvt" "$d/in.qvt"
    run_limited "$d" 8 "${chain[@]}" in.qvt
    expect_failure 27 "header"
    expect_words in_DupRem.qvt "File too large"
    expect_listing "$d" in.qvt in_DupEV.qev
    same "$d/in_DupEV.qev" "$work/ref-small.qvt/in_DupEV.qev"
    same "$d/in.qvt" "$work/samples/small.qvt"
}

# A final name taken by a folder: the call checks every name before it
# writes anything, and refuses it with status 2 and one message naming the
# folder; nothing is written and the folder stays as it was.
folder_in_the_way() {
    sample in.qvt 400 9
    local d
    for taken in in_DupRem.qvt in_DupRem_PrcFields_OrdCorEvOg.qev; do
        d="$work/taken-$taken"
        mkdir -p "$d/$taken"
        cp "$work/samples/in.qvt" "$d/in.qvt"
        echo "earlier smoothed file" >"$d/in_DupRem_PrcFields_OrdCor_Smoothed.qvt"
        run "$d" "${chain[@]}" in.qvt
        expect_refusal "$taken" "directory"
        expect_listing "$d" in.qvt "$taken" in_DupRem_PrcFields_OrdCor_Smoothed.qvt
        check "the folder $taken was changed" [ -d "$d/$taken" ] && [ -z "$(ls -A "$d/$taken")" ]
        check "the earlier smoothed file was changed" \
            [ "$(cat "$d/in_DupRem_PrcFields_OrdCor_Smoothed.qvt")" = "earlier smoothed file" ]
        same "$d/in.qvt" "$work/samples/in.qvt"
    done
}

# Output names beyond the file system's 255 bytes: creating the file fails
# with ENAMETOOLONG (36) once the suffixes have piled up far enough.
long_name() {
    sample in.qvt 400 10
    reference in.qvt "${chain[@]}"
    local base245 base240
    base245=$(printf 'n%.0s' $(seq 245))
    base240=${base245:0:240}

    # 245 + "_DupEV.qev" is 255 bytes; 245 + "_DupRem.qvt" is 256.
    local d="$work/second-output"
    mkdir "$d"
    cp "$work/samples/in.qvt" "$d/$base245.qvt"
    run "$d" "${chain[@]}" "$base245.qvt"
    expect_failure 36 "open|creat"
    expect_listing "$d" "$base245.qvt" "${base245}_DupEV.qev"
    same "$d/${base245}_DupEV.qev" "$work/ref-in.qvt/in_DupEV.qev"
    same "$d/$base245.qvt" "$work/samples/in.qvt"

    # 240 bytes: the first two outputs fit, the fields correction's name
    # (240 + "_DupRem_PrcFields.qvt") does not.
    d="$work/third-output"
    mkdir "$d"
    cp "$work/samples/in.qvt" "$d/$base240.qvt"
    run "$d" "${chain[@]}" "$base240.qvt"
    expect_failure 36 "open|creat"
    expect_listing "$d" "$base240.qvt" "${base240}_DupEV.qev" "${base240}_DupRem.qvt"
    same "$d/${base240}_DupEV.qev" "$work/ref-in.qvt/in_DupEV.qev"
    same "$d/${base240}_DupRem.qvt" "$work/ref-in.qvt/in_DupRem.qvt"
    same "$d/$base240.qvt" "$work/samples/in.qvt"
}

# An output name taken by a symbolic link to the input (relative or
# absolute): the call refuses it with status 2 and one message naming the
# link and the input, and writes nothing. A link to another file is no
# clash: the new file replaces the link, nothing is written through it.
symlink_to_input() {
    sample in.qvt 400 11
    reference in.qvt "${chain[@]}"

    local d="$work/links"
    mkdir "$d"
    cp "$work/samples/in.qvt" "$d/in.qvt"
    for link in in_DupRem.qvt in_DupRem_PrcFields_OrdCor_Smoothed.qvt; do
        rm -f "$d/in_DupRem.qvt" "$d/in_DupRem_PrcFields_OrdCor_Smoothed.qvt"
        if [ "$link" = in_DupRem.qvt ]; then ln -s in.qvt "$d/$link"; else ln -s "$d/in.qvt" "$d/$link"; fi
        run "$d" "${chain[@]}" in.qvt
        expect_refusal "$link" "in.qvt"
        expect_listing "$d" in.qvt "$link"
        check "$link is no longer a link" [ -L "$d/$link" ]
        same "$d/in.qvt" "$work/samples/in.qvt"
    done

    rm -f "$d/in_DupRem_PrcFields_OrdCor_Smoothed.qvt"
    echo "another file" >"$work/other"
    ln -sf "$work/other" "$d/in_DupRem.qvt"
    run "$d" "${chain[@]}" in.qvt
    expect_success
    expect_listing "$d" in.qvt "${outputs[@]/#/in}"
    check "in_DupRem.qvt is still a link" [ ! -L "$d/in_DupRem.qvt" ]
    check "the link's target was written through" [ "$(cat "$work/other")" = "another file" ]
    for suffix in "${outputs[@]}"; do same "$d/in$suffix" "$work/ref-in.qvt/in$suffix"; done
    same "$d/in.qvt" "$work/samples/in.qvt"
}

# Outputs of an earlier run: a new run replaces them whole (no tail of a
# longer earlier file is left); a run that fails replaces the outputs it
# completed and leaves the earlier files of the others untouched.
earlier_outputs() {
    sample first.qvt 3000 12
    sample second.qvt 1000 13
    sample third.qvt 3000 14
    reference second.qvt "${chain[@]}"
    reference third.qvt "${chain[@]}"

    local d="$work/reruns"
    mkdir "$d"
    cp "$work/samples/first.qvt" "$d/in.qvt"
    run "$d" "${chain[@]}" in.qvt
    expect_success
    mkdir "$work/first-run"
    for suffix in "${outputs[@]}"; do cp "$d/in$suffix" "$work/first-run/"; done

    # The same input again: the same files.
    run "$d" "${chain[@]}" in.qvt
    expect_success
    for suffix in "${outputs[@]}"; do same "$d/in$suffix" "$work/first-run/in$suffix"; done

    # A shorter input under the same name: every output is the new one.
    cp "$work/samples/second.qvt" "$d/in.qvt"
    run "$d" "${chain[@]}" in.qvt
    expect_success
    expect_listing "$d" in.qvt "${outputs[@]/#/in}"
    for suffix in "${outputs[@]}"; do same "$d/in$suffix" "$work/ref-second.qvt/in$suffix"; done

    # A third input whose duplicate removal cannot write its video file: its
    # event file is new, every other name keeps the second run's file.
    cp "$work/samples/third.qvt" "$d/in.qvt"
    run_limited "$d" 2048 "${chain[@]}" in.qvt
    expect_failure 27 "writ"
    expect_listing "$d" in.qvt "${outputs[@]/#/in}"
    same "$d/in_DupEV.qev" "$work/ref-third.qvt/in_DupEV.qev"
    for suffix in "${outputs[@]:1}"; do same "$d/in$suffix" "$work/ref-second.qvt/in$suffix"; done
    same "$d/in.qvt" "$work/samples/third.qvt"
}

# An input that does not exist: the data file layer's message names it and
# says why, for process and for info; the next file is still handled.
missing_input() {
    sample in.qvt 300 15
    reference in.qvt process --quiet --order
    local d="$work/missing"
    mkdir "$d"
    cp "$work/samples/in.qvt" "$d/in.qvt"
    run "$d" process --quiet --order nosuch.qvt in.qvt
    expect_failure 2 "opening file"
    check "message: $(cat "$work/err")" grep -Fxq \
        "nosuch.qvt: Error opening file (No such file or directory)" "$work/err"
    expect_listing "$d" in.qvt in_OrdCor.qvt in_OrdCorEvOg.qev in_OrdCorEvMod.qev
    for suffix in _OrdCor.qvt _OrdCorEvOg.qev _OrdCorEvMod.qev; do same "$d/in$suffix" "$work/ref-in.qvt/in$suffix"; done

    run "$d" info nosuch.qvt in.qvt
    expect_failure 2 "opening file"
    expect_words nosuch.qvt "No such file or directory"
    check "info did not show in.qvt: $(cat "$work/out")" grep -q "^in.qvt" "$work/out"
}

# maps_hold PID PATH: whether process PID has PATH mapped.
maps_hold() {
    local line
    while IFS= read -r line; do
        [[ $line == *"$2" ]] && return 0
    done 2>/dev/null <"/proc/$1/maps"
    return 1
}

# An input that another process shortens while the run reads it. The run
# is stopped as soon as it has mapped the input, the input is cut to a
# quarter, and the run goes on: it must end that file's run with one message
# naming it (no bus error, exit status 1), leave no file of it, and correct
# the next file as usual.
input_shortened() {
    sample big.qvt 60000 16
    sample small.qvt 300 17
    reference small.qvt process --quiet --order --smooth
    local d="$work/shortened"
    mkdir "$d"
    cp "$work/samples/big.qvt" "$d/big.qvt"
    cp "$work/samples/small.qvt" "$d/small.qvt"
    (cd "$d" && exec "$cli" process --quiet --order --smooth big.qvt small.qvt) >"$work/out" 2>"$work/err" &
    local pid=$!
    local tries=0
    # Polled with the shell's own read, so that the run is stopped within a
    # fraction of a millisecond, while it still reads the input's timestamps.
    until maps_hold "$pid" "$d/big.qvt"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200000 ] || ! kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid"
            fail "the run never mapped big.qvt (status $?): $(cat "$work/err")"
            return
        fi
    done
    kill -STOP "$pid"
    # Stopped while big.qvt is mapped: its run has not ended.
    check "big.qvt no longer mapped when stopped" maps_hold "$pid" "$d/big.qvt"
    truncate -s $((16384 + 15000 * 1828)) "$d/big.qvt"
    kill -CONT "$pid"
    wait "$pid"
    status=$?
    check "exit status $status, expected 1" [ "$status" -eq 1 ]
    check "message: $(cat "$work/err")" [ "$(messages)" = \
        "big.qvt: Error; the input file big.qvt changed while it was being read (another program shortened or rewrote it); processing stopped." ]
    check "summary: $(cat "$work/out")" grep -q "^small.qvt: complete" "$work/out"
    # Where the cut met the run depends on how far it had come: in the order
    # correction, or in smoothing once the order correction's files were
    # complete.
    local small=(small_OrdCor.qvt small_OrdCorEvOg.qev small_OrdCorEvMod.qev small_OrdCor_Smoothed.qvt)
    if grep -q "^big.qvt: ended early in Record Order Correction" "$work/out"; then
        expect_listing "$d" big.qvt small.qvt "${small[@]}"
    elif grep -q "^big.qvt: ended early in Record Smoothing" "$work/out"; then
        expect_listing "$d" big.qvt small.qvt big_OrdCor.qvt big_OrdCorEvOg.qev big_OrdCorEvMod.qev "${small[@]}"
    else
        fail "summary: $(cat "$work/out")"
    fi
    for suffix in _OrdCor.qvt _OrdCorEvOg.qev _OrdCorEvMod.qev _OrdCor_Smoothed.qvt; do
        same "$d/small$suffix" "$work/ref-small.qvt/in$suffix"
    done
}

case "$scenario" in
size-limit) size_limit ;;
folder-in-the-way) folder_in_the_way ;;
long-name) long_name ;;
symlink-to-input) symlink_to_input ;;
earlier-outputs) earlier_outputs ;;
missing-input) missing_input ;;
input-shortened) input_shortened ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

echo "$scenario: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
