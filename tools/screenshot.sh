#!/usr/bin/env bash
# Starts the window on a virtual X server and saves a picture of it.
# Usage: tools/screenshot.sh [picture.png]   (default: docs/window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}" xvfb imagemagick

output=${1:-docs/window.png}
build=build/screenshot
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target orvandel >/dev/null

work=$(mktemp -d)
server_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"

mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 \
    "$build/src/ui/orvandel" >"$work/program.log" 2>&1 &
program_pid=$!

# The screen is black until the window is drawn; the picture is cut to what
# is not black.
for attempt in $(seq 1 50); do
    sleep 0.2
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; echo "the program ended" >&2; exit 1; }
    import -window root "$work/screen.png"
    convert "$work/screen.png" -trim +repage "$work/window.png"
    width=$(identify -format '%w' "$work/window.png")
    if [ "$width" -gt 100 ]; then
        sleep 0.5   # let it finish painting, then take the picture for good
        import -window root "$work/screen.png"
        mkdir -p "$(dirname "$output")"
        convert "$work/screen.png" -trim +repage -strip -define png:exclude-chunks=date,time "$output"
        echo "$output: $(identify -format '%wx%h' "$output")"
        exit 0
    fi
done
echo "the window did not appear" >&2
exit 1
