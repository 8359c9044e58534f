#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Plinq needs. Safe to run again:
# it only calls apt-get when something is missing. "setup.sh fuzz" also installs the fuzzers' compiler.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git python3
    libgtest-dev libbenchmark-dev
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    xvfb x11-utils xdotool imagemagick openbox
    jackd2 jack-capture
)
# "setup.sh fuzz" adds what the fuzzers need (clang with libFuzzer); nothing else, CI included, asks for it.
if [ "${1:-}" = "fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling; the end-to-end run needs no such limits.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
if ! $sudo apt-get update -qq; then
    echo "setup: apt-get update failed; check the network and the package sources" >&2
    exit 1
fi
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/plinq-apt.log 2>&1; then
    tail -20 /tmp/plinq-apt.log >&2
    echo "setup: installing packages failed (log: /tmp/plinq-apt.log)" >&2
    exit 1
fi
