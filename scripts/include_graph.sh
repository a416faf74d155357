#!/bin/sh
# The include graph between the folders of the source tree.
#
#   scripts/include_graph.sh [source-dir]
#
# Prints one line per folder edge, "chipset -> core 12": the number of #include lines in
# the files under the first folder that name a header of the second. Every header
# belongs to the folder its path starts with (core/memory counts as core, tests/support
# as tests); an include of a path outside these folders (the system's, a generated
# header) makes no edge.
#
# The floors, lowest first; the folders of one floor may include each other as long as
# no cycle forms:
#
#   core < cpu < host < chipset < system, rtg, debugger < machine < tools, tests, bench
#
# Exits 0 when no folder includes a header of a higher floor and the graph has no cycle.
# Else it prints each such include, "upward include: core/x.cpp -> machine/y.h", and each
# cycle found, "include cycle: core -> chipset -> core", on stderr and exits 1.
set -u

root=${1:-$(dirname "$0")/..}
floors="core : cpu : host : chipset : system rtg debugger : machine : tools tests bench"

if [ ! -d "$root" ]; then
    echo "include_graph: no source directory $root" >&2
    exit 2
fi

folders=$(printf '%s\n' "$floors" | tr -d ':')

# One line per include: "from-folder to-folder file header".
includes=$(
    for from in $folders; do
        [ -d "$root/$from" ] || continue
        find "$root/$from" -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
            while IFS= read -r file; do
                sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' \
                    "$file" | awk -F/ -v from="$from" -v file="${file#"$root"/}" \
                    '{ print from, $1, file, $0 }'
            done
    done | awk -v floors="$floors" '
        BEGIN { n = split(floors, f, " "); level = 1
                for (i = 1; i <= n; i++) { if (f[i] == ":") level++; else floor_of[f[i]] = level } }
        ($2 in floor_of) && $1 != $2 { print $0, floor_of[$1], floor_of[$2] }'
)

edges=$(printf '%s\n' "$includes" | awk 'NF { count[$1 " " $2]++ }
    END { for (e in count) print e, count[e] }' | sort)

if [ -n "$edges" ]; then
    printf '%s\n' "$edges" | awk '{ print $1, "->", $2, $3 }'
fi

status=0
upward=$(printf '%s\n' "$includes" | awk 'NF && $5 < $6 { print "upward include: " $3 " -> " $4 }')
if [ -n "$upward" ]; then
    printf '%s\n' "$upward" >&2
    status=1
fi

# tsort fails on a loop and names its members on stderr in the order of the edges: a
# "contains a loop" line, then one "tsort: name" line each. Every loop is printed.
loops=$( { printf '%s\n' "$edges" | awk 'NF { print $1, $2 }' | tsort >/dev/null; } 2>&1 )
if [ $? -ne 0 ]; then
    printf '%s\n' "$loops" | awk '
        function flush() { if (path != "") print "include cycle: " path " -> " first; path = "" }
        /contains a loop/ { flush(); next }
        /^tsort: / { name = substr($0, 8); if (path == "") { path = name; first = name }
                     else path = path " -> " name }
        END { flush() }' >&2
    status=1
fi
exit $status
