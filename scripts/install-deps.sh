#!/usr/bin/env bash
# Installs what building, running and testing need; fast and silent when all is there.
# Usage: install-deps.sh [base|windows]
set -euo pipefail
cd "$(dirname "$0")/.."

base_packages=(
    build-essential cmake pkg-config
    libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev
    nlohmann-json3-dev libbrotli-dev brotli
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    ffmpeg
    xvfb openbox xdotool xclip x11-utils imagemagick tesseract-ocr tesseract-ocr-eng
    dbus-daemon fontconfig fonts-dejavu-core at-spi2-core python3-pyatspi
    fonts-noto-color-emoji
    chromium hyperfine jq python3
    gstreamer1.0-tools gstreamer1.0-libav gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    lintian desktop-file-utils appstream dpkg-dev libgtk-3-bin python3-gi gir1.2-gtk-3.0
    clang-16 libclang-rt-16-dev
    nodejs npm
)
windows_packages=(
    g++-mingw-w64-x86-64-posix wine wine64 icoutils icnsutils python3-pefile
)

case "${1:-base}" in
    base) wanted=("${base_packages[@]}") ;;
    windows) wanted=("${windows_packages[@]}") ;;
    *) echo "usage: $0 [base|windows]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# Node and npm may come from elsewhere than Debian; a working pair is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
    filtered=()
    for package in "${missing[@]}"; do
        [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
    done
    missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
    echo "Installing Debian packages: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    # A machine that has just booted may still be updating itself: wait for its package lock.
    apt=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900)
    "${apt[@]}" update -qq
    "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
fi

if [[ "${1:-base}" == base ]]; then
    # npm ci only when the lock file changed since the last install.
    stamp=ui/node_modules/.install-stamp
    if [[ ! -f "$stamp" || ui/package-lock.json -nt "$stamp" || ui/package.json -nt "$stamp" ]]; then
        echo "Installing the page's npm packages"
        (cd ui && npm ci --no-audit --no-fund --loglevel=error)
        touch "$stamp"
    fi
fi
