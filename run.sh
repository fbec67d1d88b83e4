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
#   ./run.sh rec_bis           rec_bis on its simulated b.i.s server
#   ./run.sh rec_dave          rec_dave from simsino (127.0.0.1, port
#                              VQX_SIM_SINO_PORT, default 40411), stopped
#                              with it; Ctrl+C or "build/bin/rec_dave /Quit"
#   ./run.sh rec_zazuvur       rec_zazuvur on its simulated trading API (in
#                              process); Ctrl+C ends it
#   ./run.sh rec_dde           rec_dde /A5 from qbddesim's DDE services (local
#                              sockets), stopped with it; Ctrl+C ends it; a
#                              switch /A of your own (/A0: none) replaces /A5
#   ./run.sh rec_vodidaz       rec_vodidaz from simvodidaz (127.0.0.1, port
#                              VQX_SIM_VODIDAZ_PORT, default 18247) through
#                              feedlink, stopped with it; Ctrl+C ends it
# A simulator runs as long as any instance of its edition started here runs:
# after "/Restart" the new instance (started by the restart program, which
# the first one started) keeps it; Ctrl+C then ends that instance too.
set -euo pipefail
cd "$(dirname "$0")"
edition=rec_ib
case "${1:-}" in
  rec_ib|rec_taipan|rec_bis|rec_dave|rec_zazuvur|rec_dde|rec_vodidaz) edition="$1"; shift ;;
esac
# The market-depth server lives on the session bus: without one, the edition
# runs on a bus of this run's own, which ends after it (tools/sitzungsbus.sh).
eigener_bus=""
if { [ "$edition" = rec_bis ] || [ "$edition" = rec_vodidaz ]; } && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  eigener_bus=1
  . ./tools/sitzungsbus.sh
fi
# The simulated source and the port it listens on; the prepared profile takes
# the same port.
case "$edition" in
  rec_ib) sim=simtws; portvariable=VQX_SIM_TWS_PORT; port="${VQX_SIM_TWS_PORT:-7496}" ;;
  rec_dave) sim=simsino; portvariable=VQX_SIM_SINO_PORT; port="${VQX_SIM_SINO_PORT:-40411}" ;;
  # The DDE services listen on local sockets, one per service, not on a port;
  # rec_dde tries to activate inactive titles every 5 seconds unless the
  # switches name an interval of their own (rec_dde takes the first /A).
  rec_dde)
    sim=qbddesim; portvariable=""; port=""
    eigenes_a=""
    for a in "$@"; do case "$a" in /[Aa]*) eigenes_a=1 ;; esac; done
    if [ -z "$eigenes_a" ]; then set -- /A5 "$@"; fi
    ;;
  rec_vodidaz) sim=simvodidaz; portvariable=VQX_SIM_VODIDAZ_PORT; port="${VQX_SIM_VODIDAZ_PORT:-18247}" ;;
  *) sim="" ;;
esac
if [ -n "$sim" ] && [ -n "$portvariable" ]; then
  if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "$portvariable ist keine Portnummer (1 bis 65535): $port" >&2
    exit 2
  fi
  export "$portvariable=$port"
fi
./tools/deps.sh
cmake --preset default >/dev/null
# Every program of the suite (datascope, dirsetter, ... as the README uses
# them), not the tests.
cmake --build --preset default --target programme
# First start without questions: sample titles, start hint and task-bar
# question answered (only what is not set yet; rec_ib, rec_dave and
# rec_vodidaz also the simulated source's port, rec_vodidaz its login).
"./build/bin/${edition}_demoprofil"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
# What this run started ends with it: the simulator, the bus last.
sim_pid=""
aufraeumen() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ -n "$eigener_bus" ]; then stoppe_sitzungsbus; fi
}
trap aufraeumen EXIT
if [ "$edition" = rec_bis ] || [ "$edition" = rec_vodidaz ]; then
  # The host's first call may start the edition through the service file in
  # build/share (a bus of the run's own reads it at its start).
  export XDG_DATA_DIRS="$(pwd)/build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  if [ -n "$eigener_bus" ]; then starte_sitzungsbus; fi
fi
# The edition with its switches: on a bus of the run's own it runs in a
# session of its own, Ctrl+C, TERM and a hang-up passed on to it once.
starte_edition() {
  if [ -n "$eigener_bus" ]; then
    laufe_mit_weitergabe "./build/bin/$edition" "$@"
  else
    "./build/bin/$edition" "$@"
  fi
}
if [ "$edition" = rec_bis ]; then
  echo "Markttiefe, aus einer zweiten Shell (auf dem Sitzungsbus dieses rec_bis):"
  printf '  DBUS_SESSION_BUS_ADDRESS=%q %q 3,846959,0,0\n' "$DBUS_SESSION_BUS_ADDRESS" "$(pwd)/build/bin/marktiefe_client"
fi
if [ "$edition" = rec_vodidaz ]; then
  echo "Markttiefe, aus einer zweiten Shell (auf dem Sitzungsbus dieses rec_vodidaz):"
  printf '  DBUS_SESSION_BUS_ADDRESS=%q %q --dienst vqx.rec_vodidaz SAP.xe@1@213\n' "$DBUS_SESSION_BUS_ADDRESS" "$(pwd)/build/bin/marktiefe_client"
fi
# Said once the edition starts for certain (its simulator, if any, listens).
zeichnet_auf="$edition zeichnet auf: Tickdateien in $(pwd)/build/bin/RealtimeData/"
if [ -z "$sim" ]; then
  echo "$zeichnet_auf"
  echo "Beenden mit Strg+C"
  if [ -z "$eigener_bus" ]; then exec "./build/bin/$edition" "$@"; fi
  status=0
  starte_edition "$@" || status=$?
  exit "$status"
fi

# The simulator in a session of its own: Ctrl+C in the terminal reaches the
# edition only, which ends its recording first; the simulator follows when
# the edition has ended.
setsid "./build/bin/$sim" &
sim_pid=$!
# Wait until it listens (it ends at once when the port or its sockets are
# taken). Only its own listener counts: another simulator may already serve
# the same port or services, and the edition must not record from that one.
sim_laeuft_nicht() {
  if [ -n "$port" ]; then
    echo "$sim konnte nicht starten (Port $port belegt?)" >&2
  else
    echo "$sim konnte nicht starten (läuft schon ein qbddesim?)" >&2
  fi
  exit 1
}
for _ in $(seq 50); do
  kill -0 "$sim_pid" 2>/dev/null || sim_laeuft_nicht
  if ! command -v ss >/dev/null 2>&1; then
    sleep 0.5
    break
  fi
  if [ -n "$port" ]; then
    ss -Hltnp "sport = :$port" | grep -q "pid=$sim_pid," && break
  else
    ss -Hlxp | grep "vqx-dde/ddesim\.sock" | grep -q "pid=$sim_pid," && break
  fi
  sleep 0.1
done
kill -0 "$sim_pid" 2>/dev/null || sim_laeuft_nicht
echo "$zeichnet_auf"
if [ "$edition" = rec_dde ] || [ "$edition" = rec_vodidaz ]; then
  echo "Beenden mit Strg+C"
else
  echo "Beenden mit Strg+C oder: $(pwd)/build/bin/$edition /Quit"
fi
# Every process of this run carries the mark (the edition, its restart
# program and the instance that one starts); the simulator and this script do not.
marke="run.sh-$$-$(date +%s%N)"
nachfolger() {
  local e
  # One reader for all environments (a process each takes a minute on a busy
  # machine); a process may end between the listing and the read: no message then.
  for e in $(grep -lsxzF "VQX_LAUF=$marke" /proc/[0-9]*/environ || true); do
    e=${e#/proc/}; echo "${e%/environ}"
  done
}
status=0
VQX_LAUF="$marke" starte_edition "$@" || status=$?
laufend=$(nachfolger)
if [ -n "$laufend" ]; then
  echo "$edition wurde neu gestartet und läuft weiter; $sim bleibt, bis es endet (Strg+C beendet es)."
  beende_nachfolger() { for p in $(nachfolger); do kill -TERM "$p" 2>/dev/null || true; done; }
  trap beende_nachfolger INT TERM
  while [ -n "$(nachfolger)" ]; do sleep 1; done
  status=0
fi
exit "$status"
