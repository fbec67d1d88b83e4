#!/usr/bin/env python3
"""The run command for rec_bis and rec_vodidaz without a session bus: Ctrl+C
in its terminal, the terminal closed, or INT to the command's whole process
group end the edition through its unload, while the bus still serves it; the
bus, the simulator and everything else of the run are gone afterwards, and the
command returns the edition's status (0).

run.sh runs from a copy beside stand-ins, without a build: the edition is a
script that takes INT, TERM and HUP as its quit, unloads until the test lets
it finish, and asks the bus for its daemon at the end; the simulator listens
on its port. Usage: laufbefehl_test.py SOURCE_DIR. Exit status 77: dbus-daemon
or dbus-send is missing."""
import json
import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

MARKE = "VQX_LAUFBEFEHL_TEST"

EDITION = r'''#!PYTHON
import json, os, signal, subprocess, sys, time
ordner = os.environ["VQX_LAUFBEFEHL_TEST"]
signale = []

def schreibe(name, inhalt):
    pfad = os.path.join(ordner, name)
    with open(pfad + ".neu", "w") as f:
        f.write(inhalt)
    os.replace(pfad + ".neu", pfad)

def entlade(nummer, _rahmen):
    signale.append(nummer)
    if len(signale) > 1:
        return
    schreibe("entlaedt", str(nummer))
    for _ in range(1200):
        if os.path.exists(os.path.join(ordner, "weiter")):
            break
        time.sleep(0.05)
    bus = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
         "string:org.freedesktop.DBus"], capture_output=True, text=True, timeout=10)
    schreibe("entladen", json.dumps({"signale": signale, "bus": bus.returncode,
                                     "antwort": bus.stdout + bus.stderr}))
    sys.exit(0)

for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, entlade)
schreibe("bereit", str(os.getpid()))
while True:
    signal.pause()
'''

SIMULATOR = r'''#!PYTHON
import os, signal, socket, sys, time
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(os.environ["VQX_SIM_VODIDAZ_PORT"])))
s.listen()
while True:
    time.sleep(1)
'''


def freier_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def skript(pfad, text):
    with open(pfad, "w") as f:
        f.write(text.replace("#!PYTHON", "#!" + sys.executable, 1))
    os.chmod(pfad, 0o755)


def prozesse_des_laufs(ordner):
    """Every live process that carries this case's mark."""
    gefunden = []
    for eintrag in os.listdir("/proc"):
        if not eintrag.isdigit():
            continue
        try:
            with open(f"/proc/{eintrag}/environ", "rb") as f:
                umgebung = f.read().split(b"\0")
        except OSError:
            continue
        if f"{MARKE}={ordner}".encode() in umgebung:
            gefunden.append(int(eintrag))
    return gefunden


class Lauf:
    """run.sh EDITION in a copy of the checkout's script, in a terminal of its
    own (it leads the terminal's session) or without one in its own group."""

    def __init__(self, quelle, ordner, edition, mit_terminal):
        self.ordner = ordner
        self.ausgabe = b""
        os.makedirs(os.path.join(ordner, "tools"))
        os.makedirs(os.path.join(ordner, "build", "bin"))
        os.makedirs(os.path.join(ordner, "ersatz"))
        shutil.copy(os.path.join(quelle, "run.sh"), ordner)
        for name in os.listdir(os.path.join(quelle, "tools")):
            if name.endswith(".sh"):
                shutil.copy(os.path.join(quelle, "tools", name), os.path.join(ordner, "tools"))
        nichts = "#!/bin/sh\nexit 0\n"
        skript(os.path.join(ordner, "tools", "deps.sh"), nichts)
        skript(os.path.join(ordner, "ersatz", "cmake"), nichts)
        skript(os.path.join(ordner, "build", "bin", edition + "_demoprofil"), nichts)
        skript(os.path.join(ordner, "build", "bin", edition), EDITION)
        skript(os.path.join(ordner, "build", "bin", "simvodidaz"), SIMULATOR)
        umgebung = {k: v for k, v in os.environ.items()
                    if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY")}
        umgebung.update({MARKE: ordner, "VQX_SIM_VODIDAZ_PORT": str(freier_port()),
                         "PATH": os.path.join(ordner, "ersatz") + ":" + umgebung.get("PATH", "")})
        befehl = [os.path.join(ordner, "run.sh"), edition]
        self.terminal = None
        self.mit_terminal = mit_terminal
        if mit_terminal:
            self.pid, self.terminal = pty.fork()
            if self.pid == 0:
                os.execve(befehl[0], befehl, umgebung)
        else:
            self.prozess = subprocess.Popen(befehl, env=umgebung, start_new_session=True,
                                            stdin=subprocess.DEVNULL,
                                            stdout=open(os.path.join(ordner, "ausgabe.txt"), "wb"),
                                            stderr=subprocess.STDOUT)
            self.pid = self.prozess.pid
        self.status = None

    def lies_terminal(self, sekunden):
        if self.terminal is None:
            time.sleep(sekunden)
            return
        bereit, _, _ = select.select([self.terminal], [], [], sekunden)
        if bereit:
            try:
                self.ausgabe += os.read(self.terminal, 4096)
            except OSError:
                time.sleep(sekunden)

    def pruefe_ende(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def warte(self, bedingung, sekunden):
        ende = time.monotonic() + sekunden
        while time.monotonic() < ende:
            if bedingung():
                return True
            self.lies_terminal(0.05)
        return bedingung()

    def datei(self, name):
        return os.path.join(self.ordner, name)

    def text(self):
        if not self.mit_terminal:
            with open(self.datei("ausgabe.txt"), "rb") as f:
                self.ausgabe = f.read()
        return self.ausgabe.decode(errors="replace")

    def raeume_auf(self):
        if self.terminal is not None:
            try:
                os.close(self.terminal)
            except OSError:
                pass
        for pid in prozesse_des_laufs(self.ordner):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass


def fall(quelle, edition, art):
    """One way of ending a run; returns the faults found."""
    fehler = []
    with tempfile.TemporaryDirectory() as ordner:
        lauf = Lauf(quelle, ordner, edition, art != "gruppe")
        try:
            if not lauf.warte(lambda: os.path.exists(lauf.datei("bereit")) or lauf.pruefe_ende(), 60):
                return ["die Edition startete nicht"]
            if lauf.pruefe_ende():
                return ["run.sh endete vor dem Signal:\n" + lauf.text()]
            erwartet = signal.SIGINT
            if art == "strg_c":
                os.write(lauf.terminal, b"\x03")
            elif art == "auflegen":
                os.close(lauf.terminal)
                lauf.terminal = None
                erwartet = signal.SIGHUP
            else:
                os.killpg(lauf.pid, signal.SIGINT)
            if not lauf.warte(lambda: os.path.exists(lauf.datei("entlaedt")), 20):
                fehler.append("die Edition bekam kein Signal zum Beenden")
            # The unload takes its time: the command waits for it.
            if lauf.pruefe_ende():
                fehler.append("run.sh endete, während die Edition noch entlud")
            open(lauf.datei("weiter"), "w").close()
            if not lauf.warte(lauf.pruefe_ende, 60):
                fehler.append("run.sh endete nicht")
            elif not os.WIFEXITED(lauf.status) or os.WEXITSTATUS(lauf.status) != 0:
                fehler.append(f"run.sh endete mit dem Status {lauf.status:#x}, nicht 0")
            if not os.path.exists(lauf.datei("entladen")):
                fehler.append("die Edition beendete ihr Entladen nicht")
            else:
                with open(lauf.datei("entladen")) as f:
                    entladen = json.load(f)
                if entladen["signale"] != [erwartet]:
                    fehler.append(f"die Edition bekam die Signale {entladen['signale']}, "
                                  f"nicht einmal {int(erwartet)}")
                if entladen["bus"] != 0:
                    fehler.append("der Bus war am Ende des Entladens fort: " + entladen["antwort"])
            lauf.warte(lambda: not prozesse_des_laufs(ordner), 10)
            uebrig = prozesse_des_laufs(ordner)
            if uebrig:
                namen = []
                for pid in uebrig:
                    try:
                        with open(f"/proc/{pid}/cmdline", "rb") as f:
                            namen.append(f.read().replace(b"\0", b" ").decode(errors="replace"))
                    except OSError:
                        pass
                fehler.append("nach dem Ende laufen noch: " + "; ".join(namen))
            if fehler:
                fehler.append("Ausgabe von run.sh:\n" + lauf.text())
        finally:
            lauf.raeume_auf()
    return fehler


def main(quelle):
    if not shutil.which("dbus-daemon") or not shutil.which("dbus-send"):
        print("dbus-daemon oder dbus-send fehlt")
        return 77
    faelle = [("rec_bis", "strg_c"), ("rec_vodidaz", "strg_c"), ("rec_bis", "auflegen"),
              ("rec_vodidaz", "gruppe")]
    fehlschlaege = 0
    for edition, art in faelle:
        fehler = fall(quelle, edition, art)
        print(f"{edition} {art}: " + ("ok" if not fehler else "FEHLER"))
        for f in fehler:
            print("  " + f)
        fehlschlaege += bool(fehler)
    return 1 if fehlschlaege else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
