#!/usr/bin/env bash
# Installs the Debian packages the suite builds with, when any is missing.
set -euo pipefail
pakete=(g++ clang cmake ninja-build pkg-config python3 ccache qt6-base-dev qt6-wayland qt6-translations-l10n libgl-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libx11-dev dbus-daemon libsecret-1-dev mold)
fehlend=()
for p in "${pakete[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || fehlend+=("$p")
done
if [ ${#fehlend[@]} -gt 0 ]; then
  echo "Installing: ${fehlend[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${fehlend[@]}"
fi
