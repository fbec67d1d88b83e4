#!/usr/bin/env bash
# Builds an edition and starts it recording from its simulated data source
# (the default on this platform). Without a display it runs headless.
# rec_ib records from simtws, started in the background on 127.0.0.1 (port
# VQX_SIM_TWS_PORT, default 7496), over the workstation's socket API as from a
# real TWS; simtws stops when rec_ib ends.
#   ./run.sh                   rec_ib until Ctrl+C or "build/bin/rec_ib /Quit"
#   ./run.sh rec_ib /W 5       the first argument picks the edition; the rest
#   ./run.sh rec_taipan        are passed on as the program's switches
#   ./run.sh rec_dave          rec_dave from simsino (127.0.0.1, port
#                              VQX_SIM_SINO_PORT, default 40411), stopped
#                              with it; Ctrl+C or "build/bin/rec_dave /Quit"
set -euo pipefail
cd "$(dirname "$0")"
edition=rec_ib
case "${1:-}" in
  rec_ib|rec_taipan|rec_dave) edition="$1"; shift ;;
esac
./tools/deps.sh
cmake --preset default >/dev/null
case "$edition" in
  rec_ib) cmake --build --preset default --target rec_ib rec_ib_demoprofil vqx_ibneustart simtws ;;
  rec_taipan) cmake --build --preset default --target rec_taipan rec_taipan_demoprofil taipan_vorlage restarter ;;
  rec_dave) cmake --build --preset default --target rec_dave rec_dave_demoprofil vqx_ibneustart simsino ;;
esac
# First start without questions: sample titles, start hint and task-bar
# question answered (only what is not set yet; rec_ib also the simulated
# TWS's port).
"./build/bin/${edition}_demoprofil"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
echo "$edition zeichnet auf: Tickdateien in $(pwd)/build/bin/RealtimeData/"
case "$edition" in
  rec_ib) sim=simtws; port="${VQX_SIM_TWS_PORT:-7496}" ;;
  rec_dave) sim=simsino; port="${VQX_SIM_SINO_PORT:-40411}" ;;
  *)
    echo "Beenden mit Strg+C"
    exec "./build/bin/$edition" "$@"
    ;;
esac

"./build/bin/$sim" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
# Wait until it listens (it ends at once when the port is taken).
for _ in $(seq 50); do
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "$sim konnte nicht starten (Port $port belegt?)" >&2
    exit 1
  fi
  if ! command -v ss >/dev/null 2>&1; then
    sleep 0.5
    break
  fi
  ss -Hltn "sport = :$port" | grep -q . && break
  sleep 0.1
done
echo "Beenden mit Strg+C oder: $(pwd)/build/bin/$edition /Quit"
status=0
"./build/bin/$edition" "$@" || status=$?
exit "$status"
