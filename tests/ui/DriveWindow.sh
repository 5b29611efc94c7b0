#!/usr/bin/env bash
# The window driven as a person would: on an X server of its own (Xvfb),
# with keys typed through xdotool. It opens a recording with "Open .qvt File",
# ticks the four corrections, runs them with Ctrl+R, and the files written
# must equal those of `orvandel-cli process` with the same steps. A second
# start takes the file from its command line and the ticks from the
# settings the first one saved. Also the program's own command line:
# --help, --version, a second FILE, a missing FILE.
# Usage: DriveWindow.sh ORVANDEL ORVANDEL_CLI
set -euo pipefail

window=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d)
server_pid=""
program_pid=""

stop() {
    # Only what this script started, by its pid; and the server is waited
    # for, so that its going (which removes its socket and lock) cannot meet
    # the next server that takes the same display number.
    if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap stop EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
    exit 1
}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/deps.sh lists it with the test packages)"
done

# --- The command line that needs no display.
"$window" --help >"$work/help.out" || fail "--help ended with $?"
grep -q '^Usage: orvandel \[--help | --version\] \[FILE\]$' "$work/help.out" || fail "--help: $(cat "$work/help.out")"
version=$("$cli" --version)
[ "$("$window" --version)" = "orvandel ${version#orvandel-cli }" ] || fail "--version: $("$window" --version)"

# --- An X server of our own: it picks a free display and writes its number.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server_pid=$!
read -r -t 20 number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=":$number"
# The server takes connections once a client can talk to it.
for _ in $(seq 1 200); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    kill -0 "$server_pid" 2>/dev/null || fail "Xvfb ended"
    sleep 0.05
done
xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb on $DISPLAY takes no connection: $(ls -la /tmp/.X11-unix 2>&1)"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# The program's settings go here, never into the user's.
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb

# --- Usage errors: one line on stderr, exit status 2.
status=0
"$window" a.qvt b.qvt 2>"$work/usage.err" || status=$?
[ "$status" -eq 2 ] || fail "a second FILE: exit status $status"
grep -q '^orvandel: one FILE at most, 2 given .* (see orvandel --help)$' "$work/usage.err" ||
    fail "a second FILE: $(cat "$work/usage.err")"

# Waits for a window whose name matches; prints its id.
await() {
    local id
    for _ in $(seq 1 150); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        kill -0 "$program_pid" 2>/dev/null || fail "the window program ended while waiting for '$1'"
        sleep 0.1
    done
    fail "no window '$1' appeared"
}
# Waits until no window matches.
gone() {
    for _ in $(seq 1 150); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window '$1' did not go"
}
# Gives the window the keyboard focus and waits until it has it, so that no
# key goes astray on a busy machine.
focus() {
    for _ in $(seq 1 100); do
        xdotool windowfocus "$1" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && { sleep 0.2; return 0; }
        sleep 0.1
    done
    fail "the window $1 did not get the focus"
}
keys() {
    focus "$1"
    shift
    xdotool key --delay 80 "$@"
}
start() {
    "$window" "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
}
finish() {
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "the window program ended with $status"
}

mkdir "$work/gui" "$work/cli" "$work/again"
"$cli" sample --records 3000 "$work/gui/demo.qvt" >/dev/null
cp "$work/gui/demo.qvt" "$work/cli/demo.qvt"
cp "$work/gui/demo.qvt" "$work/again/demo.qvt"
"$cli" process --quiet --remove-duplicates --fields --order --smooth "$work/cli/demo.qvt" >/dev/null 2>"$work/cli.log"

# Every file the command line wrote, byte for byte, and no other.
compare() {
    local folder=$1
    [ "$(cd "$folder" && ls)" = "$(cd "$work/cli" && ls)" ] ||
        fail "$folder holds $(cd "$folder" && ls | tr '\n' ' '), the command line wrote $(cd "$work/cli" && ls | tr '\n' ' ')"
    local name
    for name in $(cd "$work/cli" && ls); do
        cmp -s "$folder/$name" "$work/cli/$name" || fail "$folder/$name differs from the command line's"
    done
}

# --- First start: open, tick, run, quit.
start
main=$(await '^Orvandel Version')
# "Open .qvt File" is the window's first control: it has the focus at start
# and again when the file dialog has closed.
keys "$main" space
chooser=$(await '^Select Vestimark Video Tracker File$')
focus "$chooser"
xdotool type --delay 20 "$work/gui/demo.qvt"
xdotool key Return
gone '^Select Vestimark Video Tracker File$'
# From "Open .qvt File" the tab order reaches the ticks of duplicate removal
# (2 on), fields (5 on), order (3 on) and smoothing (2 on).
keys "$main" Tab Tab space Tab Tab Tab Tab Tab space Tab Tab Tab space Tab Tab space
keys "$main" ctrl+r
box=$(await '^orvandel$')
keys "$box" Return
gone '^orvandel$'
compare "$work/gui"
keys "$main" ctrl+q
finish
grep -q '^duplicateRemoval=true$' "$work/config/orvandel/orvandel.conf" ||
    fail "the settings were not saved: $(cat "$work/config/orvandel/orvandel.conf" 2>/dev/null)"

# --- Second start: the file from the command line, the ticks remembered.
start "$work/again/demo.qvt"
main=$(await '^Orvandel Version')
keys "$main" ctrl+r
box=$(await '^orvandel$')
keys "$box" Return
gone '^orvandel$'
compare "$work/again"
keys "$main" ctrl+q
finish

# --- A missing FILE is said so at start, in a box.
start "$work/missing.qvt"
main=$(await '^Orvandel Version')
box=$(await '^orvandel$')
keys "$box" Return
gone '^orvandel$'
keys "$main" ctrl+q
finish

echo "the window wrote what the command line writes"
