#!/bin/sh
# Sets up, builds and starts the emulator; arguments go to jov, which runs in the
# current directory (where it looks for kick.rom, df0.adf and .jovrc).
set -e
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target jov
# No Kickstart image and no disk here (packed ones count): drive 0 gets the
# demonstration disk. A -0 of the user's own, later or in a .jovrc, still wins.
rom_or_disk_here() {
    for f in kick.rom kick.rom.* df0.adf df0.adf.*; do
        [ -e "$f" ] && return 0
    done
    return 1
}
# The configuration file jov reads: $HOME/.jovrc (HOME set and shorter than 240
# characters), or else .jovrc here. A -0 word in it, not in a comment line, gives drive 0.
jovrc=.jovrc
if [ -n "${HOME:-}" ] && [ ${#HOME} -lt 240 ] && [ -e "$HOME/.jovrc" ]; then
    jovrc=$HOME/.jovrc
fi
jovrc_gives_drive0() {
    [ -f "$jovrc" ] && grep -v '^#' "$jovrc" 2>/dev/null | grep -Eq -e '(^|[[:space:]])-0'
}
if ! rom_or_disk_here && ! jovrc_gives_drive0 &&
    cmake --build "$root/build/release" --target jov_demo_disk >/dev/null; then
    set -- -0 "$root/build/release/demo/demo.adf" "$@"
fi
# Without /dev/dsp, padsp (pulseaudio-utils) carries the OSS sound to the sound server.
[ ! -e /dev/dsp ] && command -v padsp >/dev/null 2>&1 && exec padsp "$root/build/release/jov" "$@"
exec "$root/build/release/jov" "$@"
