#!/bin/sh
# Fails (and names the places) when a C++ source or header differs from what
# scripts/format.sh would make of it.
set -e
cd "$(dirname "$0")/.."
if ! ./scripts/format.sh --list | xargs -r clang-format --dry-run -Werror --style=file; then
    echo "Formatting differs from .clang-format: run scripts/format.sh" >&2
    exit 1
fi
