#!/usr/bin/env bash
# Builds the suite's programs and starts an edition recording from its
# simulated data source (the default on this platform). Without a display it
# runs headless.
# rec_ib records from simtws, started in the background on 127.0.0.1 (port
# VQX_SIM_TWS_PORT, default 7496), over the workstation's socket API as from a
# real TWS; the prepared profile takes that port; simtws stops when rec_ib ends.
#   ./run.sh                   rec_ib until Ctrl+C or "build/bin/rec_ib /Quit"
#   ./run.sh rec_ib /W 5       the first argument picks the edition; the rest
#   ./run.sh rec_taipan        are passed on as the program's switches
set -euo pipefail
cd "$(dirname "$0")"
edition=rec_ib
case "${1:-}" in
  rec_ib|rec_taipan) edition="$1"; shift ;;
esac
port="${VQX_SIM_TWS_PORT:-7496}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "VQX_SIM_TWS_PORT ist keine Portnummer (1 bis 65535): $port" >&2
  exit 2
fi
export VQX_SIM_TWS_PORT="$port"
./tools/deps.sh
cmake --preset default >/dev/null
# Every program of the suite (datascope, dirsetter, ... as the README uses
# them), not the tests.
cmake --build --preset default --target programme
# First start without questions: sample titles, start hint and task-bar
# question answered (only what is not set yet; rec_ib also the simulated
# TWS's port).
"./build/bin/${edition}_demoprofil"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
echo "$edition zeichnet auf: Tickdateien in $(pwd)/build/bin/RealtimeData/"
if [ "$edition" != rec_ib ]; then
  echo "Beenden mit Strg+C"
  exec "./build/bin/$edition" "$@"
fi

# simtws in a session of its own: Ctrl+C in the terminal reaches rec_ib only,
# which ends its recording first; simtws follows when rec_ib has ended.
setsid ./build/bin/simtws &
simtws_pid=$!
trap 'kill "$simtws_pid" 2>/dev/null || true; wait "$simtws_pid" 2>/dev/null || true' EXIT
# Wait until it listens (it ends at once when the port is taken).
for _ in $(seq 50); do
  if ! kill -0 "$simtws_pid" 2>/dev/null; then
    echo "simtws konnte nicht starten (Port $port belegt?)" >&2
    exit 1
  fi
  if ! command -v ss >/dev/null 2>&1; then
    sleep 0.5
    break
  fi
  ss -Hltn "sport = :$port" | grep -q . && break
  sleep 0.1
done
echo "Beenden mit Strg+C oder: $(pwd)/build/bin/rec_ib /Quit"
status=0
./build/bin/rec_ib "$@" || status=$?
exit "$status"
