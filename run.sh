#!/usr/bin/env bash
# Builds an edition and starts it recording from its simulated data source
# (the default on this platform). Without a display it runs headless.
#   ./run.sh                   rec_ib until Ctrl+C or "build/bin/rec_ib /Quit"
#   ./run.sh rec_ib /W 5       the first argument picks the edition; the rest
#   ./run.sh rec_taipan        are passed on as the program's switches
set -euo pipefail
cd "$(dirname "$0")"
edition=rec_ib
case "${1:-}" in
  rec_ib|rec_taipan) edition="$1"; shift ;;
esac
./tools/deps.sh
cmake --preset default >/dev/null
case "$edition" in
  rec_ib) cmake --build --preset default --target rec_ib rec_ib_demoprofil vqx_ibneustart ;;
  rec_taipan) cmake --build --preset default --target rec_taipan rec_taipan_demoprofil taipan_vorlage restarter ;;
esac
# First start without questions: sample titles, start hint and task-bar
# question answered (only what is not set yet; rec_ib also the simulated
# TWS's port).
"./build/bin/${edition}_demoprofil"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
echo "$edition zeichnet auf: Tickdateien in $(pwd)/build/bin/RealtimeData/"
if [ "$edition" = rec_ib ]; then
  echo "Beenden mit Strg+C oder: $(pwd)/build/bin/rec_ib /Quit"
else
  echo "Beenden mit Strg+C"
fi
exec "./build/bin/$edition" "$@"
