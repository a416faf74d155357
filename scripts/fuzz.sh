#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer with ASan+UBSan, in build/fuzz) and runs one
# of them for the given number of seconds on a copy of its seed corpus
# (tests/fuzz/corpus/NAME), so the seeds in the repository stay as they are. New inputs
# it finds stay in build/fuzz/corpus/NAME; a crashing or leaking input is written to
# build/fuzz/artifacts/ and the script fails.
# The fuzzer runs in an empty working directory of its own (build/fuzz/run/NAME), so that
# files a target makes by relative names stay there.
#     scripts/fuzz.sh NAME [SECONDS]       NAME: a folder of tests/fuzz/corpus (default 60 s)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 NAME [SECONDS]   (NAME: $(cd "$root/tests/fuzz/corpus" && echo *))" >&2
    exit 2
fi
name=$1
seconds=${2:-60}
seeds="$root/tests/fuzz/corpus/$name"
if [ ! -d "$seeds" ]; then
    echo "$0: no fuzz target $name" >&2
    exit 2
fi
build="$root/build/fuzz"
jobs=${JOV_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DJOV_FUZZ=ON -DJOV_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "fuzz_$name"
work="$build/corpus/$name"
rm -rf "$work"
mkdir -p "$work" "$build/artifacts"
cp "$seeds"/* "$work"/
rm -rf "$build/run/$name"
mkdir -p "$build/run/$name"
cd "$build/run/$name"
echo "Fuzzing $name for $seconds s"
# The targets' own messages (stdout and stderr) are dropped; libFuzzer's reports stay.
exec "$build/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
    -artifact_prefix="$build/artifacts/$name-" "$work"
