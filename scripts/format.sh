#!/bin/sh
# Reformats every C++ source and header in place with clang-format and .clang-format.
# With --list it only lists those files, one per line, relative to the repository root.
set -e
cd "$(dirname "$0")/.."
list_sources() {
    for d in core cpu chipset host system rtg debugger machine gen tools tests bench; do
        [ -d "$d" ] && find "$d" -path tests/fuzz/corpus -prune -o -type f \
            \( -name '*.cpp' -o -name '*.h' \) -print
    done | LC_ALL=C sort
}
if [ "$1" = --list ]; then
    list_sources
else
    list_sources | xargs -r clang-format -i --style=file
fi
