# Reads one help text of orvandel-cli and prints one tab-separated line per
# entry it lists:
#   command    NAME  -     DESCRIPTION   (the "Subcommands:" section)
#   positional NAME  SHAPE DESCRIPTION   (SHAPE: one, many, optional or optional-many)
#   option     NAMES VALUE DESCRIPTION   (NAMES comma-separated, VALUE "-" for a switch;
#                                         "Options:" and any other section)
#   required-option NAMES VALUE DESCRIPTION   (an option marked REQUIRED)
# An entry is a line indented by two spaces: the entry's words separated by
# single spaces, then two or more spaces and its description, which stands
# on the next line, indented further, when the entry is too wide; lines
# indented further continue the description.
BEGIN { FS = "\n"; section = "" }

function flush() {
    if (kind != "") printf "%s\t%s\t%s\t%s\n", kind, name, value, description
    kind = ""
}

/^[A-Za-z][A-Za-z ]*:$/ {
    flush()
    section = $0
    next
}

/^    +[^ ]/ && kind != "" {
    more = $0
    sub(/^ +/, "", more)
    description = description == "" ? more : description " " more
    next
}

# Entries of "Options:" and of any option group of the program's own.
/^  [^ ]/ && section != "" {
    flush()
    line = substr($0, 3)
    entry = line
    description = ""
    split_at = index(line, "  ")
    if (split_at > 0) {
        entry = substr(line, 1, split_at - 1)
        description = substr(line, split_at)
        sub(/^ +/, "", description)
    }
    count = split(entry, words, " ")
    name = words[1]
    if (section == "Subcommands:") {
        kind = "command"
        value = "-"
    } else if (section == "Positionals:") {
        kind = "positional"
        many = 0; required = 0
        for (i = 2; i <= count; i++) {
            if (words[i] == "...") many = 1
            if (words[i] == "REQUIRED") required = 1
        }
        value = required ? (many ? "many" : "one") : (many ? "optional-many" : "optional")
    } else {
        kind = "option"
        for (i = 2; i <= count; i++)
            if (words[i] == "REQUIRED") kind = "required-option"
        # The value's name; words such as "Needs:" or "Excludes:" are CLI11's
        # notes, REQUIRED its mark.
        value = (count > 1 && words[2] !~ /:$/ && words[2] != "REQUIRED") ? words[2] : "-"
    }
    next
}

# Anything else (the usage line, a footer, an empty line) ends an entry.
{ flush() }

END { flush() }
