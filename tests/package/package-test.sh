#!/usr/bin/env bash
# Builds the Debian package and checks it without installing it: its control
# fields and file list, the validators (lintian, desktop-file-validate,
# appstreamcli, update-mime-database, man), the file types and the bash
# completion; then runs the programs extracted from it on a small recording
# (sample, process, info and plot), and starts the window under the offscreen
# platform.
# Usage: package-test.sh SOURCE_DIR BUILD_DIR VERSION APP_ID
set -euo pipefail

source_dir=$1 build=$2 version=$3 id=$4

work=$(mktemp -d)
window_pid=""
cleanup() {
    if [ -n "$window_pid" ]; then
        kill "$window_pid" 2>/dev/null || true
        wait "$window_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
step() { echo "--- $*"; }

step "building the package in $build"
deb=$("$source_dir/packaging/build-package.sh" "$build" | tail -n 1)
arch=$(dpkg --print-architecture)
[ "$deb" = "$(realpath -m "$build")/orvandel_${version}_${arch}.deb" ] ||
    { echo "FAILED: the package is $deb, not $build/orvandel_${version}_${arch}.deb" >&2; exit 1; }

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvandel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *' <'*@*'>' ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

step "file list"
sed -e '/^#/d' -e "s/@ID@/$id/g" "$source_dir/tests/package/expected-files.txt" | sort >"$work/expected"
# Files only (folders end in /), as mode, owner and path.
dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { sub(/^\./, "", $6); print $1, $2, $6 }' | sort >"$work/listed"
diff -u "$work/expected" "$work/listed" || fail "the files differ from tests/package/expected-files.txt"

step "lintian"
# Errors and warnings fail; what lintian says besides (info) is shown.
if output=$(lintian --fail-on error,warning --display-info "$deb" 2>&1); then status=0; else status=$?; fi
grep -v 'running with root privileges' <<<"$output" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings (status $status)"

root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

step "desktop-file-validate"
output=$(desktop-file-validate "$share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$output" ] || { printf '%s\n' "$output"; fail "desktop-file-validate reported problems"; }

step "appstreamcli"
appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate failed"
# The tree as a whole: the AppStream file with its desktop entry and icons.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree failed"

step "file types"
mkdir -p "$work/mime/mime/packages" "$work/mime-home"
cp "$share/mime/packages/$id.xml" "$work/mime/mime/packages/"
output=$(update-mime-database -V "$work/mime/mime" 2>&1) || { printf '%s\n' "$output"; fail "update-mime-database failed"; }
grep -qi 'warning\|error' <<<"$output" && { printf '%s\n' "$output"; fail "update-mime-database complained"; }
cli=$root/usr/bin/orvandel-cli
# The commands the program lists.
commands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }' | sort | paste -sd ' ' -)
"$cli" sample --records 300 "$work/typed.qvt" >/dev/null
cp "$work/typed.qvt" "$work/header-only-names-it"
"$cli" sample --records 300 --no-header "$work/headerless.qvt" >/dev/null
cp "$work/headerless.qvt" "$work/headerless"
"$cli" process --remove-duplicates --quiet "$work/typed.qvt" >/dev/null
type_of() {
    XDG_DATA_HOME=$work/mime-home XDG_DATA_DIRS=$work/mime gio info -a standard::content-type "$1" |
        sed -n 's/^ *standard::content-type: //p'
}
while read -r file expected; do
    got=$(type_of "$work/$file")
    [ "$got" = "$expected" ] || fail "$file is $got, not $expected"
done <<EOT
typed.qvt application/x-vestimark-video-tracker
header-only-names-it application/x-vestimark-video-tracker
headerless.qvt application/x-vestimark-video-tracker
typed_DupEV.qev application/x-vestimark-events
headerless application/octet-stream
EOT

step "man pages"
for page in orvandel orvandel-cli; do
    file=$share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { printf '%s\n' "$warnings"; fail "man warns about $page(1)"; }
    text=$(MANWIDTH=200 man -l "$file" 2>/dev/null | col -b)
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
        grep -qx "$heading" <<<"$text" || fail "$page(1) has no $heading"
    done
    [[ $text == *"Orvandel $version"* ]] || fail "$page(1) does not name version $version"
done
# Every command and option the program lists is in its man page.
cli_page=$(MANWIDTH=200 man -l "$share/man/man1/orvandel-cli.1.gz" 2>/dev/null | col -b)
for command in "" $commands; do
    [ -z "$command" ] || [[ $cli_page == *"orvandel-cli $command "* ]] || fail "orvandel-cli(1) lacks the command $command"
    for option in $("$cli" $command --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        [[ $cli_page == *"$option"* ]] || fail "orvandel-cli(1) lacks $command $option"
    done
done

step "bash completion"
(
    mkdir "$work/completion"
    cd "$work/completion"
    touch one.qvt two.qvt
    # shellcheck disable=SC1091
    source /usr/share/bash-completion/bash_completion
    source "$share/bash-completion/completions/orvandel-cli"
    # Completes LINE (as typed, the cursor at its end) given as its words.
    complete_line() {
        local line=$1
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}
        COMPREPLY=()
        _orvandel_cli orvandel-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
        printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' -
    }
    status=0
    check() {  # EXPECTED LINE WORD...
        local expected=$1 got
        shift
        got=$(complete_line "$@")
        if [ "$got" != "$expected" ]; then
            echo "FAILED: completing '$1' gave '$got', not '$expected'" >&2
            status=1
        fi
    }
    check "$commands" "orvandel-cli " orvandel-cli ""
    check "process" "orvandel-cli pr" orvandel-cli pr
    check "--help --version" "orvandel-cli --" orvandel-cli --
    check "--frame-period --frame-rate" "orvandel-cli process --fr" orvandel-cli process --fr
    check "ntsc pal" "orvandel-cli process --frame-rate " orvandel-cli process --frame-rate ""
    check "pal" "orvandel-cli process --frame-rate p" orvandel-cli process --frame-rate p
    check "ntsc" "orvandel-cli process --frame-rate=n" orvandel-cli process --frame-rate = n
    check "" "orvandel-cli process --max-interval " orvandel-cli process --max-interval ""
    check "one.qvt two.qvt" "orvandel-cli process --order " orvandel-cli process --order ""
    check "--no-header" "orvandel-cli sample --records 5 --no-h" orvandel-cli sample --records 5 --no-h
    check "one.qvt" "orvandel-cli info --json o" orvandel-cli info --json o
    check "one.qvt two.qvt" "orvandel-cli process --report " orvandel-cli process --report ""
    check "one.qvt two.qvt" "orvandel-cli plot -o " orvandel-cli plot -o ""
    exit $status
) || fail "bash completion"

step "running the programs from the package"
[ "$("$cli" --version)" = "orvandel-cli $version" ] || fail "orvandel-cli --version: $("$cli" --version)"
summary=$("$cli" sample --records 3000 "$work/demo.qvt")
echo "$summary"
if [[ $summary =~ ([0-9]+)\ duplicates,\ ([0-9]+)\ swapped\ fields,\ ([0-9]+)\ out\ of\ order ]]; then
    duplicates=${BASH_REMATCH[1]} fields=${BASH_REMATCH[2]} order=${BASH_REMATCH[3]}
    result=$("$cli" process --remove-duplicates --fields --order --smooth --json --quiet "$work/demo.qvt")
    echo "$result"
    for expected in '"complete":true' "\"duplicatesFound\":$duplicates" "\"fieldsCorrected\":$fields" \
        "\"outOfOrderFound\":$order"; do
        [[ $result == *"$expected"* ]] || fail "process did not report $expected"
    done
    "$cli" info --json "$work/demo_DupRem_PrcFields_OrdCor_Smoothed.qvt" | grep -q '"negative":0' ||
        fail "the corrected file still has negative intervals"
    # Drawing needs Qt's chart and SVG libraries: the package must have brought them.
    for picture in intervals.png intervals.svg; do
        "$cli" plot "$work/demo.qvt" "$work/demo_DupRem_PrcFields_OrdCor_Smoothed.qvt" -o "$work/$picture" >/dev/null ||
            fail "plot could not draw $picture"
    done
    [ "$(head -c 8 "$work/intervals.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "intervals.png is no PNG picture"
    grep -q '<svg' "$work/intervals.svg" || fail "intervals.svg is no SVG picture"
else
    fail "sample said: $summary"
fi

step "starting the window"
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen "$root/usr/bin/orvandel" "$work/demo.qvt" \
    >"$work/window.log" 2>&1 &
window_pid=$!
sleep 3
if kill -0 "$window_pid" 2>/dev/null; then
    kill "$window_pid"
    wait "$window_pid" 2>/dev/null || true
    window_pid=""
else
    window_pid=""
    cat "$work/window.log" >&2
    fail "the window ended by itself"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package $deb: every check passed"
