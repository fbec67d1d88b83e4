# Sourced by run.sh: an edition on a D-Bus session bus of the run's own, for a
# caller without one (the market-depth server lives on the session bus).
#
# Ctrl+C sends INT to the terminal's whole foreground group, and a hang-up
# (the terminal closed) sends HUP to its session leader. Neither may end the
# bus before the edition: its unload still runs for seconds. So the bus daemon
# runs in a session of its own, out of the terminal's reach, and ends only
# after the edition. The edition runs in a session of its own as well: INT,
# TERM and HUP that reach this shell are passed on to it exactly once (a
# second signal would end it at once), and the shell waits for its unload.

# Starts the bus and exports its address; sitzungsbus_pid is its daemon.
starte_sitzungsbus() {
  local adressdatei adresse=""
  adressdatei=$(mktemp)
  # Started in the background the daemon ignores INT already; setsid keeps a
  # hang-up and the terminal's signals away from it.
  setsid dbus-daemon --session --nofork --print-address=1 >"$adressdatei" </dev/null &
  sitzungsbus_pid=$!
  for _ in $(seq 100); do
    # The whole line (ended by its line break) is the address.
    if IFS= read -r adresse <"$adressdatei"; then break; fi
    adresse=""
    kill -0 "$sitzungsbus_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$adressdatei"
  if [ -z "$adresse" ]; then
    echo "dbus-daemon konnte keinen Sitzungsbus starten" >&2
    stoppe_sitzungsbus
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS="$adresse"
}

# Ends the bus (once the edition has ended).
stoppe_sitzungsbus() {
  if [ -n "${sitzungsbus_pid:-}" ]; then
    kill -TERM "$sitzungsbus_pid" 2>/dev/null || true
    wait "$sitzungsbus_pid" 2>/dev/null || true
    sitzungsbus_pid=""
  fi
}

# Runs PROGRAMM [ARGUMENTE...] in a session of its own, passes INT, TERM and
# HUP on to it and returns its exit status once it has ended.
laufe_mit_weitergabe() {
  local kind status=0 vorher=0 signal_kam
  # A command in the background ignores INT and QUIT: the program gets them
  # back as it would have them in the foreground.
  env --default-signal=INT,QUIT setsid "$@" &
  kind=$!
  trap 'signal_kam=1; kill -INT "$kind" 2>/dev/null || true' INT
  trap 'signal_kam=1; kill -TERM "$kind" 2>/dev/null || true' TERM
  trap 'signal_kam=1; kill -HUP "$kind" 2>/dev/null || true' HUP
  while :; do
    signal_kam=""
    status=0
    wait "$kind" || status=$?
    # A signal's trap ends the wait early: the program may still run.
    [ -n "$signal_kam" ] || break
    # Unless the signal came just after the program ended and its status
    # was taken already.
    if [ "$status" -eq 127 ] && ! kill -0 "$kind" 2>/dev/null; then
      status=$vorher
      break
    fi
    vorher=$status
  done
  trap - INT TERM HUP
  return "$status"
}
