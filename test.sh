#!/bin/sh
# Sets up, checks the formatting and the include graph, then builds and runs every test with warnings as
# errors: a gcc release build, a gcc ASan+UBSan build and a clang release build, all
# through ctest, and each libFuzzer target (clang, ASan+UBSan) for 20 seconds on a copy
# of its seed corpus. A formatting difference fails the run at the end, after the tests.
# JOV_JOBS sets the number of parallel jobs (default: the number of processors).
set -e
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=${JOV_JOBS:-$(nproc)}
export JOV_JOBS=$jobs

format_ok=1
./scripts/check_format.sh || format_ok=0
# No folder includes a header of a higher floor, and the folders form no cycle.
./scripts/include_graph.sh . >/dev/null

for cfg in release asan clang; do
    case $cfg in
        release) cc=gcc cxx=g++ flags="-DCMAKE_BUILD_TYPE=Release" ;;
        asan) cc=gcc cxx=g++ flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DJOV_SANITIZE=ON" ;;
        clang) cc=clang cxx=clang++ flags="-DCMAKE_BUILD_TYPE=Release" ;;
    esac
    echo "== $cfg build ($cxx)"
    CC=$cc CXX=$cxx cmake -S . -B build/$cfg -G Ninja $flags -DJOV_WERROR=ON >/dev/null
    cmake --build build/$cfg -j "$jobs"
    (cd build/$cfg && ctest --output-on-failure -j "$jobs" --timeout 900)
done

for name in $(cd tests/fuzz/corpus && echo *); do
    echo "== fuzz $name"
    log=build/fuzz/fuzz_$name.log
    mkdir -p build/fuzz
    if ! ./scripts/fuzz.sh "$name" 20 >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "Fuzz target $name failed (log: $log)" >&2
        exit 1
    fi
    grep "^Done" "$log" || true
done

if [ $format_ok -eq 0 ]; then
    echo "The tests passed, but the formatting check failed (see above)." >&2
    exit 1
fi
echo "All tests passed."
