#!/bin/sh
# The include graph between the implementation folders of the source tree.
#
#   scripts/include_graph.sh [source-dir]
#
# Prints one line per folder edge, "chipset -> core 12": the number of #include lines in
# the files under the first folder that name a header of the second. Headers under
# include/ (jov/...) belong to no folder and make no edge; core/memory counts as core;
# tests, tools, bench and gen are not part of the graph. Exits 0 when the graph has no
# cycle; else prints each cycle found, "include cycle: core -> chipset -> core", on
# stderr and exits 1.
set -u

root=${1:-$(dirname "$0")/..}
folders="core cpu chipset system host rtg debugger"

if [ ! -d "$root" ]; then
    echo "include_graph: no source directory $root" >&2
    exit 2
fi

edges=$(
    for from in $folders; do
        [ -d "$root/$from" ] || continue
        find "$root/$from" -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
            while IFS= read -r file; do
                sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' \
                    "$file" | awk -F/ -v from="$from" '{ print from, $1 }'
            done
    done | awk -v folders="$folders" '
        BEGIN { n = split(folders, f, " "); for (i = 1; i <= n; i++) known[f[i]] = 1 }
        ($2 in known) && $1 != $2 { count[$1 " " $2]++ }
        END { for (e in count) print e, count[e] }' | sort
)

if [ -n "$edges" ]; then
    printf '%s\n' "$edges" | awk '{ print $1, "->", $2, $3 }'
fi

# tsort fails on a loop and names its members on stderr in the order of the edges: a
# "contains a loop" line, then one "tsort: name" line each. Every loop is printed.
loops=$( { printf '%s\n' "$edges" | awk 'NF { print $1, $2 }' | tsort >/dev/null; } 2>&1 )
status=$?
if [ $status -ne 0 ]; then
    printf '%s\n' "$loops" | awk '
        function flush() { if (path != "") print "include cycle: " path " -> " first; path = "" }
        /contains a loop/ { flush(); next }
        /^tsort: / { name = substr($0, 8); if (path == "") { path = name; first = name }
                     else path = path " -> " name }
        END { flush() }' >&2
    exit 1
fi
exit 0
