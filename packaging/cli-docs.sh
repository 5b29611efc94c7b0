#!/usr/bin/env bash
# Writes the parts of orvandel-cli's man page and bash completion that list
# its commands, options and arguments, from the program's own --help texts:
# an option added to the program is in both without further edits.
# Usage: cli-docs.sh ORVANDEL_CLI MAN_TEMPLATE MAN_PAGE COMPLETION_TEMPLATE COMPLETION
# The man template's line '.\" generated: synopsis' becomes the SYNOPSIS
# lines and '.\" generated: options' the options of each command; the
# completion template's line '# generated: tables' becomes the functions that
# give the completion its words.
set -euo pipefail

cli=$1 man_template=$2 man_page=$3 completion_template=$4 completion=$5
here=$(dirname "$0")

# The entries of one help text: kind, name, value, description (cli-help.awk).
entries() {
    local text
    text=$("$cli" "$@" --help) || { echo "cli-docs.sh: '$cli $* --help' failed" >&2; exit 1; }
    awk -f "$here/cli-help.awk" <<<"$text"
}

# Text for roff: backslashes kept, hyphens as minus signs (so that options
# can be searched and pasted), no control character at a line's start.
roff() {
    local text=${1//\\/\\e}
    text=${text//-/\\-}
    [[ $text == [.\']* ]] && text="\\&$text"
    printf '%s' "$text"
}

# A description as a sentence: capital first letter, full stop.
sentence() {
    local text=$1
    text=${text^}
    [[ $text == *[.!?] ]] || text+=.
    roff "$text"
}

# "-o,--output" as "\fB\-o\fR, \fB\-\-output\fR".
option_names() {
    local names=() name
    IFS=, read -ra names <<<"$1"
    local out=""
    for name in "${names[@]}"; do
        out+="${out:+, }\\fB$(roff "$name")\\fR"
    done
    printf '%s' "$out"
}

positional_synopsis() {  # NAME SHAPE
    local name="\\fI$(roff "$1")\\fR"
    case $2 in
    one) printf '%s' "$name" ;;
    many) printf '%s\\ .\\|.\\|.' "$name" ;;
    optional) printf '[%s]' "$name" ;;
    optional-many) printf '[%s\\ .\\|.\\|.]' "$name" ;;
    esac
}

# How a value is completed: "words:a b" for a choice written a|b, "files"
# for a file name, "dirs" for a folder, nothing for a number or other text.
value_completion() {
    case $1 in
    *'|'*) printf 'words:%s' "${1//|/ }" ;;
    *DIR*) printf 'dirs' ;;
    *FILE* | *OUT* | *REPORT* | *PATH*) printf 'files' ;;
    esac
}

mapfile -t top < <(entries)
commands=()
for entry in "${top[@]}"; do
    IFS=$'\t' read -r kind name _ _ <<<"$entry"
    [ "$kind" = command ] && commands+=("$name")
done
[ ${#commands[@]} -gt 0 ] || { echo "cli-docs.sh: $cli lists no commands" >&2; exit 1; }

synopsis="" options="" command_options="" value_cases=""
global_synopsis=""
global_words=""
for entry in "${top[@]}"; do
    IFS=$'\t' read -r kind name value description <<<"$entry"
    [ "$kind" = option ] || continue
    global_synopsis+="${global_synopsis:+$'\n'|$'\n'}.B $(roff "${name##*,}")"
    options+=$'.TP\n'"$(option_names "$name")"$'\n'"$(sentence "$description")"$'\n'
    global_words+=" ${name//,/ }"
done
options=$'.SS General\n'"$options"

for command in "${commands[@]}"; do
    mapfile -t own < <(entries "$command")
    synopsis+=$'.SY orvandel\\-cli\n'".B $(roff "$command")"$'\n'
    positionals=""
    words=""
    cases=""
    for entry in "${top[@]}"; do
        IFS=$'\t' read -r kind name value description <<<"$entry"
        [ "$kind" = command ] && [ "$name" = "$command" ] && summary=$description
    done
    options+=".SS $(roff "$command")"$'\n'"$(sentence "$summary")"$'\n'
    for entry in "${own[@]}"; do
        IFS=$'\t' read -r kind name value description <<<"$entry"
        case $kind in
        positional)
            positionals+="$(positional_synopsis "$name" "$value")"$'\n'
            options+=$'.TP\n'"\\fI$(roff "$name")\\fR"$'\n'"$(sentence "$description")"$'\n'
            ;;
        option | required-option)
            words+=" ${name//,/ }"
            # Each command's --help is in the help of the whole program.
            [[ ,$name, == *,--help,* ]] && continue
            local_name=${name##*,}
            if [ "$value" = - ]; then
                if [ "$kind" = option ]; then
                    synopsis+=".OP $(roff "$local_name")"$'\n'
                else
                    synopsis+="\\fB$(roff "$local_name")\\fR"$'\n'
                fi
                options+=$'.TP\n'"$(option_names "$name")"$'\n'
            else
                if [ "$kind" = option ]; then
                    synopsis+=".OP $(roff "$local_name") $(roff "$value")"$'\n'
                else
                    synopsis+="\\fB$(roff "$local_name")\\fR\\ \\fI$(roff "$value")\\fR"$'\n'
                fi
                options+=$'.TP\n'"$(option_names "$name") \\fI$(roff "$value")\\fR"$'\n'
                how=$(value_completion "$value")
                cases+="        ${name//,/|}) echo '${how:-none}' ;;"$'\n'
            fi
            options+="$(sentence "$description")"$'\n'
            ;;
        esac
    done
    synopsis+="$positionals"$'.YS\n'
    command_options+="    $command) echo '${words# }' ;;"$'\n'
    value_cases+="    $command)"$'\n'"        case \$2 in"$'\n'"$cases        esac ;;"$'\n'
done
synopsis+=$'.SY orvandel\\-cli\n'"$global_synopsis"$'\n.YS\n'

tables="# What the program's --help listed when this file was made.
_orvandel_cli_commands() { echo '${commands[*]}'; }
_orvandel_cli_global_options() { echo '${global_words# }'; }
# The options of command \$1.
_orvandel_cli_options() {
    case \$1 in
${command_options}    esac
}
# How the value of option \$2 of command \$1 is completed: words:CHOICES,
# files, dirs or none; nothing for an option that takes no value.
_orvandel_cli_value() {
    case \$1 in
${value_cases}    esac
}"

# Fills a template's marker line with a text, in a file renamed into place.
fill() {  # TEMPLATE MARKER TEXT OUTPUT
    local template=$1 marker=$2 text=$3 output=$4
    grep -qxF "$marker" "$template" || { echo "cli-docs.sh: $template has no line '$marker'" >&2; exit 1; }
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        if [ "$line" = "$marker" ]; then printf '%s\n' "${text%$'\n'}"; else printf '%s\n' "$line"; fi
    done <"$template" >"$output.tmp"
    mv "$output.tmp" "$output"
}

fill "$man_template" '.\" generated: synopsis' "$synopsis" "$man_page.part"
fill "$man_page.part" '.\" generated: options' "$options" "$man_page"
rm -f "$man_page.part"
fill "$completion_template" '# generated: tables' "$tables" "$completion"
