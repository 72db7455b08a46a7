# Shapes morvanta-render --help for help2man: the usage line as help2man recognises it, the exit
# status as a paragraph of its own, and the 205 presets folded into one paragraph per group instead
# of one man paragraph each.
NR == 1 { sub(/^usage:/, "Usage:") }
/^Exit status:/ { print "" }
/^Presets:$/ { print; print ""; presets = 1; next }
presets && /^ *[0-9]+  / {
    match($0, /^ *[0-9]+/)
    number = substr($0, 1, RLENGTH) + 0
    rest = substr($0, RLENGTH + 3)
    split_at = index(rest, " - ")
    group = substr(rest, 1, split_at - 1)
    name = substr(rest, split_at + 3)
    if (group != current) {
        if (current != "") print line "\n"
        current = group
        line = group ": " number " " name
    } else {
        line = line ", " number " " name
    }
    next
}
presets {
    if (current != "") print line
    presets = 0
}
{ print }
END { if (presets && current != "") print line }
