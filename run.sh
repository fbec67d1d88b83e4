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
# Ctrl+C, TERM to this script and a hang-up (its terminal closed) reach the
# edition once; the script waits for its unload, then stops the simulator and
# returns the edition's exit status.
# VQX_JOBS=N limits the build's parallel jobs (default: ninja's, one per core
# and two more).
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
parallel=()
if [ -n "${VQX_JOBS:-}" ]; then
  if ! [[ "$VQX_JOBS" =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "VQX_JOBS ist keine Zahl paralleler Aufträge (1 bis 9999): $VQX_JOBS" >&2
    exit 2
  fi
  parallel=(-j "$VQX_JOBS")
fi
./tools/deps.sh
cmake --preset default >/dev/null
# Every program of the suite (datascope, dirsetter, ... as the README uses
# them), not the tests: built when one is not up to date (ninja's lines
# show), without a word when all are.
trocken=$(cmake --build --preset default --target programme "${parallel[@]}" -- -n 2>&1 || true)
case $'\n'"$trocken"$'\n' in
  *$'\n'"ninja: no work to do."$'\n'*) ;;
  *) cmake --build --preset default --target programme "${parallel[@]}" ;;
esac
# First start without questions: sample titles, start hint and task-bar
# question answered (only what is not set yet; rec_ib, rec_dave and
# rec_vodidaz also the simulated source's port, rec_vodidaz its login).
"./build/bin/${edition}_demoprofil"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
# Where the tick files go: the program folder's RealtimeData (the program
# folder is build/bin, or VQX_PROGRAM_DIR as the programs read it from here).
programmordner="$(pwd)/build/bin"
if [ -n "${VQX_PROGRAM_DIR:-}" ]; then programmordner=$(realpath -m -- "$VQX_PROGRAM_DIR"); fi

# Messages once the terminal may be gone (closed): a failed write is no
# reason to leave the edition or the simulator behind.
sage() { printf '%s\n' "$*" 2>/dev/null || true; }

# What this run started ends with it: the simulator, the bus last. Nothing
# cuts that short: a hang-up comes more than once.
sim_pid=""
aufraeumen() {
  trap '' INT TERM HUP
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    # Ten seconds to end, as the signals cannot cut this short. (No command
    # substitution here: this may run from a trap, see below.)
    for ((i = 0; i < 100; i++)); do
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ -n "$eigener_bus" ]; then stoppe_sitzungsbus; fi
}
trap aufraeumen EXIT
# Until the edition runs, a quit signal ends the run at once.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
if [ "$edition" = rec_bis ] || [ "$edition" = rec_vodidaz ]; then
  # The host's first call may start the edition through the service file in
  # build/share (a bus of the run's own reads it at its start).
  export XDG_DATA_DIRS="$(pwd)/build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  if [ -n "$eigener_bus" ]; then starte_sitzungsbus; fi
fi
if [ "$edition" = rec_bis ]; then
  echo "Markttiefe, aus einer zweiten Shell (auf dem Sitzungsbus dieses rec_bis):"
  printf '  DBUS_SESSION_BUS_ADDRESS=%q %q 3,846959,0,0\n' "$DBUS_SESSION_BUS_ADDRESS" "$(pwd)/build/bin/marktiefe_client"
fi
if [ "$edition" = rec_vodidaz ]; then
  echo "Markttiefe, aus einer zweiten Shell (auf dem Sitzungsbus dieses rec_vodidaz):"
  printf '  DBUS_SESSION_BUS_ADDRESS=%q %q --dienst vqx.rec_vodidaz SAP.xe@1@213\n' "$DBUS_SESSION_BUS_ADDRESS" "$(pwd)/build/bin/marktiefe_client"
fi

if [ -n "$sim" ]; then
  # The simulator in a session of its own, out of the terminal's reach; it
  # stops when the edition has ended.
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
      ss -Hlxp | grep -E "vqx-dde(-[0-9]+)?/ddesim\.sock" | grep -q "pid=$sim_pid," && break
    fi
    sleep 0.1
  done
  kill -0 "$sim_pid" 2>/dev/null || sim_laeuft_nicht
fi
case "$edition" in
  rec_ib|rec_dave) beenden="Beenden mit Strg+C oder: $(pwd)/build/bin/$edition /Quit" ;;
  *) beenden="Beenden mit Strg+C" ;;
esac

# A pause that a signal's trap interrupts: a read that times out on a pipe
# that no one writes to (the script holds both of its ends).
exec {ruhe_fd}<> <(:)
ruhe() { read -r -t "$1" -u "$ruhe_fd" _ || true; }

# Every process of this run carries the mark (the edition, its restart
# program and the instance that one starts); the simulator and this script do not.
marke="run.sh-$$-$(date +%s%N)"
# The marked processes that run. Status 1: a signal cut the listing short
# (Ctrl+C and a hang-up reach this script's commands too); status 3: a
# process ended while it was read, so one it started meanwhile may be
# missing. Another user's process, which cannot be read, is none of this run's.
nachfolger() {
  local ausgabe s=0 zeile e liste=""
  # One reader for all environments (a process each takes a minute on a busy
  # machine); its messages name what it could not read.
  ausgabe=$(LC_ALL=C grep -lxzF "VQX_LAUF=$marke" /proc/[0-9]*/environ 2>&1) || s=$?
  [ "$s" -le 2 ] || return 1
  s=0
  while IFS= read -r zeile; do
    case $zeile in
      /proc/*/environ) e=${zeile#/proc/}; liste+=" ${e%/environ}" ;;
      *": No such file or directory") s=3 ;;
    esac
  done <<<"$ausgabe"
  echo "$liste"
  return "$s"
}
# The instances of this run that are left, in $laufend. A listing that finds
# none is taken again: a restart program may have ended while it was read
# (its file gone, or empty as it ends), and the instance it started came
# after the listing began. None are left only when a complete listing,
# begun after one that found none, finds none as well.
laufende() {
  local s leer=""
  while :; do
    s=0
    laufend=$(nachfolger) || s=$?
    if [ "$s" -ne 1 ]; then
      [ -z "${laufend// /}" ] || return 0
      if [ "$s" -eq 0 ] && [ -n "$leer" ]; then
        laufend=""
        return 0
      fi
      leer=1
    fi
    ruhe 0.1
  done
}

# The edition in a session of its own: Ctrl+C in the terminal reaches this
# script only, and a hang-up the script's group only. INT, TERM and HUP are
# passed on to the edition (after a restart to the instances that run), a
# hang-up once however often it comes (the shell passes it on, the kernel
# sends it again when the shell ends); a second Ctrl+C is passed on as well
# (it ends the edition at once).
kind=""
gestartet=""
vor_dem_start=""
dem_ersten=""
hangups=0
offen=""
weiter() {
  # Traps nest (a second hang-up runs its trap between this one's commands):
  # one command tests and counts.
  if [ "$1" = HUP ] && (( hangups++ )); then return 0; fi
  # While the edition is being started it is told below, once it is known;
  # only what came before then, or it would hear the signal twice.
  if [ -z "$gestartet" ]; then
    [ -n "$vor_dem_start" ] || vor_dem_start=$1
    return 0
  fi
  if [ -n "$kind" ]; then
    [ -n "$dem_ersten" ] || dem_ersten=$1
    kill "-$1" "$kind" 2>/dev/null || true
  else
    # The instances after a restart are told by the loop below, which lists
    # them: bash (5.2) fails to parse a command substitution in a trap that
    # interrupted another one, and a hang-up that comes again kills the
    # listing.
    offen+=" $1"
  fi
}
trap 'weiter INT' INT
trap 'weiter TERM' TERM
trap 'weiter HUP' HUP
# "zeichnet auf" once the edition's start is through: it writes a line to the
# pipe VQX_BEREIT_FD names. A start that is refused or fails closes it
# unsaid. The reader outlives the terminal's signals, and ends with the pipe.
exec {bereit}> >(
  trap '' INT TERM HUP
  if read -r _; then
    sage "$edition zeichnet auf: Tickdateien in $programmordner/RealtimeData/"
    sage "$beenden"
  fi
  # What a restarted instance might write as well.
  cat >/dev/null
)
# A command in the background ignores INT and QUIT: the edition gets them
# back as it would have them in the foreground.
VQX_BEREIT_FD=$bereit VQX_LAUF="$marke" env --default-signal=INT,QUIT setsid "./build/bin/$edition" "$@" {ruhe_fd}<&- &
kind=$!
gestartet=1
exec {bereit}>&-
# One that came while it was being started.
if [ -n "$vor_dem_start" ]; then
  [ -n "$dem_ersten" ] || dem_ersten=$vor_dem_start
  kill "-$vor_dem_start" "$kind" 2>/dev/null || true
fi
# Until the edition has ended, looked at five times a second. Not with wait:
# a wait for it (bash 5.2) ends early when a signal comes while the trap of
# another runs, and may lose a Ctrl+C that comes just as it begins; nor with
# sleep: bash drops a Ctrl+C that comes as a command ends by itself. A read
# that times out on a pipe of the script's own lets every trap run at once.
# The shell takes an ended child's status at once; one not yet taken (a
# zombie) has ended as well.
laeuft_noch() {
  local stat
  { read -r stat < "/proc/$kind/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
while laeuft_noch; do ruhe 0.2; done
# Its status (a pending trap's instead, should one end this wait: of two the
# last counts).
for _ in 1 2; do
  status=0
  wait "$kind" 2>/dev/null || status=$?
done
kind=""

# After "/Restart" (or a timed restart) the instance started in its place
# runs on: the simulator stays until no instance of this run is left.
laufend=""
laufende
if [ -n "$laufend" ]; then
  if [ -n "$sim" ]; then
    sage "$edition wurde neu gestartet und läuft weiter; $sim bleibt, bis es endet (Strg+C beendet es)."
  else
    sage "$edition wurde neu gestartet und läuft weiter (Strg+C beendet es)."
  fi
  # Each quit signal passed on so far (the one the first instance got while
  # it ended included): an instance found later gets them as well, once each.
  gesagt=$dem_ersten
  erreicht=" "
  while :; do
    for p in $laufend; do
      case $erreicht in *" $p "*) continue ;; esac
      for s in $gesagt; do kill "-$s" "$p" 2>/dev/null || true; done
      erreicht+="$p "
    done
    # What came since the last turn; one command takes it, as a trap may add
    # to it between two.
    signale=$offen offen=""
    for s in $signale; do
      for p in $laufend; do kill "-$s" "$p" 2>/dev/null || true; done
      case " $gesagt " in *" $s "*) ;; *) gesagt+=" $s" ;; esac
    done
    ruhe 1
    laufende
    [ -n "$laufend" ] || break
  done
  status=0
fi
exit "$status"
