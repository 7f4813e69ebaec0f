#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are skipped, apt-get update runs once per call at most.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6test6
  libgl-dev libxkbcommon-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xfixes0-dev
  # runtime look and sound: Chinese texts, emoji in messages, notification sounds
  fonts-noto-cjk fonts-noto-color-emoji sound-theme-freedesktop
  # whole-process tests and the demo's desktop stack (busctl comes with systemd)
  systemd dbus xvfb x11-utils openbox dunst xdotool imagemagick libglib2.0-bin xcompmgr
  libnotify-bin nodejs
  # a real GNOME Shell session (headless, Wayland with XWayland) for the GNOME cases, and a
  # native GTK window to type into beside the companion
  gnome-shell gjs xwayland xdg-desktop-portal xdg-desktop-portal-gnome gnome-settings-daemon
  gnome-screenshot python3-gi gir1.2-gtk-3.0
  # a real KDE Plasma 5.27 session (kwin_wayland headless with XWayland, plasmashell with its
  # panel and tray), and what the tests' fake-input client is built from
  kwin-wayland plasma-workspace plasma-desktop xdg-desktop-portal-kde kde-cli-tools kde-spectacle
  qtwayland5 plasma-wayland-protocols libwayland-dev
  # the accessibility bus and a screen reader's view of it (libatspi from Python)
  at-spi2-core gir1.2-atspi-2.0
  # packaging: the .deb's library dependencies (dpkg-shlibdeps, and CPack's check of each
  # binary with file), the validators and the hicolor theme index that the installed-icon
  # look-up needs
  dpkg-dev file desktop-file-utils appstream hicolor-icon-theme
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node may come from outside Debian (as on the build machines); only install it when absent.
if command -v node >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
