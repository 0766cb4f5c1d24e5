#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Wordlark need, when any is missing.
set -euo pipefail
packages=(
  cmake g++ pkg-config libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libboost-dev libgtest-dev libglib2.0-bin
  bubblewrap xdg-dbus-proxy fonts-noto-cjk node-acorn
  xvfb xauth x11-utils xdotool openbox xclip imagemagick procps python3-gi gir1.2-gtk-3.0
  dbus-daemon desktop-file-utils appstream at-spi2-core libatspi2.0-dev weston wl-clipboard openssl
  libsqlite3-dev sqlite3 gsettings-desktop-schemas gnome-settings-daemon-common xfconf dconf-gsettings-backend
  acl attr strace stress-ng lintian
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
