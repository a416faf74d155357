#!/bin/sh
# Sets up, builds and starts the emulator; arguments go to jov, which runs in the
# current directory (where it looks for kick.rom, df0.adf and .jovrc).
set -e
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DJOV_WERROR=OFF >/dev/null
cmake --build "$root/build/release" --target jov
# Without /dev/dsp, padsp (pulseaudio-utils) carries the OSS sound to the sound server.
[ ! -e /dev/dsp ] && command -v padsp >/dev/null 2>&1 && exec padsp "$root/build/release/jov" "$@"
exec "$root/build/release/jov" "$@"
