#!/usr/bin/env bash
# Builds Orvandel without the window and installs it as an ordinary user
# would, as the README says: from a copy of the sources that the user owns,
# `cmake --install build --prefix ~/.local` into a home folder of their own,
# then runs the installed orvandel-cli from the PATH (--version, sample,
# process, info and plot) and finds its man page and bash completion there.
# Run as root, it does all of that as the user nobody, so that an install
# rule that writes outside the prefix fails; run as anyone else, as that user.
# Anything missing (a tool, a file, a program that does not run) fails it.
#
#   user-install-test.sh SOURCE_DIR VERSION PLOT CMAKE GENERATOR MAKE_PROGRAM CXX_COMPILER
#
# PLOT is ON when the main build draws plots (Qt 6 Charts and Svg found), so
# the installed program must draw too; OFF when it must say it cannot. The
# build uses the main build's cmake, generator and compiler.
set -euo pipefail

source_dir=$1 version=$2 plot=$3 cmake=$4 generator=$5 make_program=$6 cxx=$7
started=$SECONDS

say() { echo "user install test [$((SECONDS - started)) s]: $*"; }
fail() {
    say "FAILED: $*"
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvandel-user-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The user, and a home folder that only they own.
home=$work/home
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    id "$user" >/dev/null 2>&1 || fail "there is no user $user to install as"
    install -d -o "$user" -g "$(id -gn "$user")" -m 700 "$home"
    as_user() { runuser -u "$user" -- "$@"; }
else
    user=$(id -un)
    install -d -m 700 "$home"
    as_user() { "$@"; }
fi
# The user's commands run in a clean environment: their home, a PATH with
# the prefix's programs first, and nothing of the caller's.
prefix=$home/.local
user_env=(env -i HOME="$home" USER="$user" LC_ALL=C.UTF-8 PATH="$prefix/bin:/usr/local/bin:/usr/bin:/bin"
    XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp")
run() { as_user "${user_env[@]}" "$@"; }
run test -w "$home" || fail "$user cannot reach $home: TMPDIR must be a folder every user can reach"
run mkdir -m 700 "$home/runtime" "$home/tmp"

for tool in "$cmake" "$make_program" "$cxx" man bash; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
completion_loader=/usr/share/bash-completion/bash_completion
[ -f "$completion_loader" ] || fail "bash-completion is not installed ($completion_loader)"

# ---- the sources, as a user unpacks them: everything but builds and git
src=$home/orvandel
run mkdir "$src"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | run tar -C "$src" -xf - ||
    fail "could not copy the sources"

# ---- configure without the window, build what the install needs
log=$home/build.log
if ! run "$cmake" -S "$src" -B "$src/build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_TESTS=OFF >"$log" 2>&1; then
    cat "$log"
    fail "cmake could not configure the build without the window"
fi
if ! run "$cmake" --build "$src/build" -j"$(nproc)" >>"$log" 2>&1; then
    tail -n 60 "$log"
    fail "the build without the window failed"
fi
say "built without the window"
[ ! -e "$src/build/src/ui/orvandel" ] || fail "the window was built with ORVANDEL_BUILD_UI=OFF"

# ---- install into the user's prefix
if ! run bash -c 'cd "$1" && "$2" --install build --prefix ~/.local' install "$src" "$cmake" >"$home/install.log" 2>&1; then
    cat "$home/install.log"
    fail "cmake --install as $user into $prefix failed"
fi
# Exactly these files, with these modes: no window, no desktop entry, file
# types or icons without it.
expected=$(
    cat <<'EOF'
755 bin/orvandel-cli
644 share/bash-completion/completions/orvandel-cli
644 share/doc/orvandel/LICENSE
644 share/doc/orvandel/changelog.gz
644 share/doc/orvandel/copyright
644 share/man/man1/orvandel-cli.1.gz
EOF
)
installed=$(cd "$prefix" && find . -type f -printf '%m %P\n' | sort -k 2)
[ "$installed" = "$expected" ] || fail "installed files:
$installed
expected:
$expected"
others=$(find "$prefix" ! -user "$user")
[ -z "$others" ] || fail "not owned by $user: $others"
say "installed $(wc -l <<<"$installed") files into $prefix"

# ---- the installed program, from the PATH
cli=$(run bash -c 'command -v orvandel-cli') || fail "orvandel-cli is not on the PATH"
[ "$cli" = "$prefix/bin/orvandel-cli" ] || fail "the PATH finds $cli, not the installed one"
got=$(run orvandel-cli --version) || fail "orvandel-cli --version failed"
[ "$got" = "orvandel-cli $version" ] || fail "orvandel-cli --version: $got"

data=$home/data
run mkdir "$data"
said=$(run orvandel-cli sample --records 3000 "$data/demo.qvt") || fail "sample failed: $said"
[[ $said =~ ([0-9]+)\ duplicates,\ ([0-9]+)\ swapped\ fields,\ ([0-9]+)\ out\ of\ order ]] ||
    fail "sample said: $said"
result=$(run orvandel-cli process --remove-duplicates --fields --order --smooth --json --quiet \
    --output-dir "$data/out" "$data/demo.qvt" 2>"$home/process.err") ||
    fail "process failed: $result $(cat "$home/process.err")"
for want in '"complete":true' "\"duplicatesFound\":${BASH_REMATCH[1]}" \
    "\"fieldsCorrected\":${BASH_REMATCH[2]}" "\"outOfOrderFound\":${BASH_REMATCH[3]}"; do
    [[ $result == *"$want"* ]] || fail "process did not give $want: $result"
done
final=$data/out/demo_DupRem_PrcFields_OrdCor_Smoothed.qvt
run orvandel-cli info --json "$final" | grep -q '"negative":0' || fail "the corrected file still has negative intervals"

# Drawing: the plot stays without the window when Qt Charts and Svg are there.
if [ "$plot" = ON ]; then
    run orvandel-cli plot "$data/demo.qvt" "$final" -o "$data/intervals.png" >/dev/null 2>"$home/plot.err" ||
        fail "plot could not draw: $(cat "$home/plot.err")"
    [ "$(head -c 8 "$data/intervals.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "intervals.png is no PNG picture"
else
    if run orvandel-cli plot "$data/demo.qvt" -o "$data/intervals.png" >/dev/null 2>&1; then
        fail "plot drew in a build without the plots"
    fi
fi
say "the installed orvandel-cli ran sample, process, info and plot"

# ---- its man page and bash completion, found from the PATH and the home
page=$(run man -w orvandel-cli) || fail "man does not find orvandel-cli's page"
[ "$page" = "$prefix/share/man/man1/orvandel-cli.1.gz" ] || fail "man finds $page"
run bash -c 'source "$1" && __load_completion orvandel-cli && complete -p orvandel-cli' completion "$completion_loader" |
    grep -q '_orvandel_cli orvandel-cli$' || fail "bash-completion does not load orvandel-cli's completion from $prefix"
say "passed"
