#!/bin/sh
# Sets up, builds and runs every test: a release build and an ASan+UBSan build.
set -e
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)
for cfg in release asan; do
    case $cfg in
        release) flags="-DCMAKE_BUILD_TYPE=Release" ;;
        asan) flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DJOV_SANITIZE=ON" ;;
    esac
    cmake -S . -B build/$cfg -G Ninja $flags >/dev/null
    cmake --build build/$cfg -j "$jobs"
    (cd build/$cfg && ctest --output-on-failure -j "$jobs" --timeout 900)
done
echo "All tests passed."
