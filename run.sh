#!/usr/bin/env bash
# Builds rec_ib and starts it recording from the simulated TWS (the default
# data source on this platform). Without a display it runs headless.
#   ./run.sh            record until Ctrl+C or "build/bin/rec_ib /Quit"
#   ./run.sh /W 5       any rec_ib switches are passed on
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target rec_ib rec_ib_demoprofil vqx_ibneustart
# First start without questions: sample titles, the simulated TWS's port,
# start hint and task-bar question answered (only what is not set yet).
./build/bin/rec_ib_demoprofil
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
echo "rec_ib zeichnet auf: Tickdateien in $(pwd)/build/bin/RealtimeData/"
echo "Beenden mit Strg+C oder: $(pwd)/build/bin/rec_ib /Quit"
exec ./build/bin/rec_ib "$@"
