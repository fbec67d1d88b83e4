# Sourced by run.sh: a D-Bus session bus of the run's own, for a caller
# without one (the market-depth server lives on the session bus).
#
# Neither Ctrl+C nor a hang-up (the terminal closed) may end the bus before
# the edition: its unload still runs for seconds. So the bus daemon runs in a
# session of its own, out of the terminal's reach, and ends only after the
# edition (run.sh passes the signals on to the edition and waits for it).

# Starts the bus and exports its address; sitzungsbus_pid is its daemon.
starte_sitzungsbus() {
  local adressdatei adresse=""
  adressdatei=$(mktemp)
  # Started in the background the daemon ignores INT already; setsid keeps a
  # hang-up and the terminal's signals away from it. Its own lines (an fd
  # limit it may not raise, each reload of its configuration) stay off the
  # user's terminal.
  setsid dbus-daemon --session --nofork --print-address=1 >"$adressdatei" </dev/null 2>/dev/null &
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
