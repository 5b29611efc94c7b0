#!/usr/bin/env bash
# Starts the window on a virtual X server and saves a picture of it, and
# draws the README's plots with orvandel-cli plot: the intervals of the demo
# recording before and after correction, and how smoothing and retiming
# change the timestamps of a recording with dropped frames.
# Usage: tools/screenshot.sh [window.png [intervals.png [shift.png]]]
#        (default: docs/window.png docs/intervals.png docs/shift.png)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${ORVANDEL_PACKAGES[@]}" xvfb imagemagick

output=${1:-docs/window.png}
intervals=$(realpath -m "${2:-docs/intervals.png}")
shift=$(realpath -m "${3:-docs/shift.png}")
build=build/screenshot
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target orvandel orvandel-cli >/dev/null
cli=$(realpath "$build/src/cli/orvandel-cli")

# The plot, as the README makes it.
demo=$(mktemp -d)
(
    cd "$demo"
    "$cli" sample demo.qvt >/dev/null
    "$cli" process --quiet --remove-duplicates --fields --order --smooth demo.qvt >/dev/null
    mkdir -p "$(dirname "$intervals")"
    "$cli" plot demo.qvt demo_DupRem_PrcFields_OrdCor_Smoothed.qvt -o "$intervals" >/dev/null
    # Smoothing or retiming? (README)
    "$cli" sample --records 20000 --dropped 0.01 --bursts 0.002 --seed 3 drops.qvt >/dev/null
    "$cli" process --quiet --remove-duplicates --fields --order --smooth drops.qvt >/dev/null 2>&1
    "$cli" process --quiet --remove-duplicates --fields --order --retime drops.qvt >/dev/null 2>&1
    mkdir -p "$(dirname "$shift")"
    "$cli" plot --shift drops_DupRem_PrcFields_OrdCor.qvt drops_DupRem_PrcFields_OrdCor_Smoothed.qvt \
        drops_DupRem_PrcFields_OrdCor_Retimed.qvt -o "$shift" >/dev/null
)
rm -rf "$demo"
echo "${2:-docs/intervals.png}: $(identify -format '%wx%h' "$intervals")"
echo "${3:-docs/shift.png}: $(identify -format '%wx%h' "$shift")"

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

# The window as it starts the first time: settings of its own, not the user's.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 \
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
