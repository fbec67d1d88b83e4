#!/usr/bin/env bash
# The host's first call starts rec_bis through its service file, and the book
# of a sample title reaches the client. Usage: dienststart.sh BIN_DIR SHARE_DIR
set -u
bin="$1"
share="$2"
command -v dbus-run-session >/dev/null || { echo "dbus-run-session fehlt"; exit 77; }
tmp=$(mktemp -d)
aufraeumen() {
  # rec_bis outlives the bus it was started on: end the one of this profile.
  for p in $(pgrep -f "$bin/rec_bis" || true); do
    if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "VQX_PROGRAM_DIR=$tmp/prog"; then
      kill -INT "$p" 2>/dev/null
      for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$p" 2>/dev/null
    fi
  done
  rm -rf "$tmp"
}
trap aufraeumen EXIT
export VQX_REGISTRY_DIR="$tmp/reg" VQX_PROGRAM_DIR="$tmp/prog" QT_QPA_PLATFORM=offscreen
export XDG_DATA_DIRS="$share:/usr/share"
mkdir -p "$VQX_PROGRAM_DIR"
"$bin/rec_bis_demoprofil" >/dev/null || exit 1
timeout -k 5 60 dbus-run-session -- bash -c '
  "$0/marktiefe_client" 3,846959,0,0 > "$1/aus.txt" 2>&1 &
  client=$!
  for _ in $(seq 1 200); do
    grep -q "Bezahlt" "$1/aus.txt" && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.2
  done
  kill "$client" 2>/dev/null
  wait "$client" 2>/dev/null
  # A title rec_bis does not know: named after the wait, then the end.
  "$0/marktiefe_client" --wartezeit 2 3,999999,0,0 > "$1/unbekannt.txt" 2>&1
  echo "ende $?" >> "$1/unbekannt.txt"
  true' "$bin" "$tmp" 2>/dev/null
if ! grep -q "Bezahlt" "$tmp/aus.txt"; then
  echo "Der Client hat kein Orderbuch erhalten:"
  cat "$tmp/aus.txt"
  exit 1
fi
if ! grep -q "Kein Orderbuch für 3,999999,0,0 nach 2 Sekunden" "$tmp/unbekannt.txt" ||
   ! grep -q "ende 1" "$tmp/unbekannt.txt"; then
  echo "Ein unbekannter Titel wurde nicht gemeldet:"
  cat "$tmp/unbekannt.txt"
  exit 1
fi
# The usage, without a bus.
if ! env -u DBUS_SESSION_BUS_ADDRESS "$bin/marktiefe_client" --help | grep -q "Aufruf: marktiefe_client"; then
  echo "marktiefe_client --help zeigt keinen Aufruf"
  exit 1
fi
