#!/bin/sh
# Installs every Debian package the build and the tests need. Idempotent; needs root
# (or sudo) only when something is missing. Works without a terminal. Recommended
# packages are left out, so what they would bring is named here (xvfb-run needs xauth;
# clang's sanitizer and libFuzzer runtimes are in libclang-rt-14-dev).
set -e
PACKAGES="g++ cmake ninja-build pkg-config libx11-dev libxext-dev googletest libgtest-dev \
libgmock-dev libbenchmark-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu gzip bzip2 unzip zip \
lhasa xvfb xauth xdotool x11-apps x11-xkb-utils x11-xserver-utils x11-utils imagemagick tmux \
clang clang-format libclang-rt-14-dev openbox wmctrl"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q </dev/null
$SUDO apt-get install -y -q --no-install-recommends $missing </dev/null
