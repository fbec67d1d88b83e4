#!/usr/bin/env python3
"""The run command run.sh and the ways a run ends: Ctrl+C in its terminal,
the terminal closed (run.sh leading it, or an interactive shell that started
run.sh), INT to the command's whole process group, TERM to run.sh alone, a
burst of hang-ups to run.sh, and Ctrl+C or a closed terminal after a restart.
run.sh says that the edition records once the edition tells it so, and a
start the edition refuses ends with its status, unsaid.
Each time the edition gets the signal once and ends through its unload while
its simulator (and the session bus) still serve it; run.sh waits for that,
returns the edition's exit status, and nothing of the run is left afterwards.

run.sh runs from a copy beside stand-ins, without a build: the edition is a
script that takes INT, TERM and HUP as its quit, unloads until the test lets
it finish, and then asks its simulator and the bus whether they still answer;
on the test's word it restarts itself as the restart programs do (a detached
instance in a session of its own, then it ends), or through a restart
program that ends while run.sh lists the run's processes, the new instance
not yet among them (a stand-in for grep holds the listing there). The
simulator listens on its port (qbddesim on its local socket). Usage:
laufbefehl_test.py SOURCE_DIR.
Exit status 77: dbus-daemon or dbus-send is missing."""
import ctypes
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

# Each edition's simulator and how it is reached (None: the edition has none).
SIMULATOREN = {
    "rec_ib": ("simtws", "VQX_SIM_TWS_PORT"),
    "rec_dave": ("simsino", "VQX_SIM_SINO_PORT"),
    "rec_vodidaz": ("simvodidaz", "VQX_SIM_VODIDAZ_PORT"),
    "rec_dde": ("qbddesim", None),
    "rec_bis": None,
    "rec_taipan": None,
    "rec_zazuvur": None,
}

EDITION = r'''#!PYTHON
import json, os, signal, socket, subprocess, sys, time
ordner = os.environ["VQX_LAUFBEFEHL_TEST"]
nachfolger = os.environ.get("VQX_LAUFBEFEHL_NACHFOLGER") == "1"
praefix = "nachfolger-" if nachfolger else ""
signale = []

def schreibe(name, inhalt):
    pfad = os.path.join(ordner, praefix + name)
    with open(pfad + ".neu", "w") as f:
        f.write(inhalt)
    os.replace(pfad + ".neu", pfad)

def simulator_antwortet():
    port = os.environ.get("VQX_LAUFBEFEHL_SIMPORT")
    try:
        if port:
            socket.create_connection(("127.0.0.1", int(os.environ[port])), timeout=5).close()
        else:
            s = socket.socket(socket.AF_UNIX)
            s.settimeout(5)
            s.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "vqx-dde", "ddesim.sock"))
            s.close()
        return True
    except OSError:
        return False

def entlade(nummer, _rahmen):
    signale.append(nummer)
    if len(signale) > 1:
        return
    schreibe("entlaedt", str(nummer))
    weiter = os.path.join(ordner, praefix + "weiter")
    for _ in range(1200):
        if os.path.exists(weiter):
            break
        time.sleep(0.05)
    ergebnis = {"signale": signale}
    if os.environ.get("VQX_LAUFBEFEHL_SIMPORT") is not None:
        ergebnis["simulator"] = simulator_antwortet()
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        bus = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:org.freedesktop.DBus"], capture_output=True, text=True, timeout=10)
        ergebnis["bus"] = bus.returncode
        ergebnis["antwort"] = bus.stdout + bus.stderr
    schreibe("entladen", json.dumps(ergebnis))
    with open(weiter) as f:
        sys.exit(int(f.read() or "0"))

def starte_nachfolger(**art):
    # As the restart programs start it: detached, in a session of its own.
    kind = os.fork()
    if kind == 0:
        os.setsid()
        if os.fork() != 0:
            os._exit(0)
        umgebung = dict(os.environ)
        umgebung.pop("VQX_LAUFBEFEHL_NEUSTARTPROGRAMM", None)
        umgebung.update(art)
        os.execve(sys.argv[0], sys.argv, umgebung)
    os.waitpid(kind, 0)

if os.environ.get("VQX_LAUFBEFEHL_NEUSTARTPROGRAMM") == "1":
    # The restart program: it starts the new instance once run.sh's listing
    # has named it (the listing's stand-in for grep says so), then ends
    # before it is read.
    schreibe("neustartprogramm", str(os.getpid()))
    for _ in range(1200):
        if os.path.exists(os.path.join(ordner, "gelistet")):
            break
        time.sleep(0.05)
    starte_nachfolger(VQX_LAUFBEFEHL_NACHFOLGER="1")
    sys.exit(0)

for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, entlade)
if os.environ.get("VQX_LAUFBEFEHL_ABWEISEN") == "1":
    sys.stderr.write(os.path.basename(sys.argv[0]) + " wurde bereits gestartet!\n")
    sys.exit(1)
# The start is through: run.sh may say that it records.
if "VQX_BEREIT_FD" in os.environ and not nachfolger:
    os.write(int(os.environ["VQX_BEREIT_FD"]), b"1\n")
schreibe("bereit", json.dumps({"pid": os.getpid(), "ppid": os.getppid()}))
while True:
    if not nachfolger and not signale and os.path.exists(os.path.join(ordner, "neustart")):
        if os.environ.get("VQX_LAUFBEFEHL_UEBER_NEUSTARTPROGRAMM") == "1":
            starte_nachfolger(VQX_LAUFBEFEHL_NEUSTARTPROGRAMM="1")
            while not os.path.exists(os.path.join(ordner, "neustartprogramm")):
                time.sleep(0.05)
        else:
            starte_nachfolger(VQX_LAUFBEFEHL_NACHFOLGER="1")
        sys.exit(0)
    time.sleep(0.05)
'''

# grep as run.sh's listing of its processes meets it when a restart program
# ends while it is listed: the file names are taken (the new instance is not
# among them yet); the restart program starts that instance and ends; then
# the files are read.
GREP = r'''#!PYTHON
import os, sys, time
ordner = os.environ["VQX_LAUFBEFEHL_TEST"]
hier = os.path.realpath(os.path.dirname(sys.argv[0]))
echt = next(p for p in (os.path.join(d, "grep") for d in os.environ["PATH"].split(":")
                        if d and os.path.realpath(d) != hier) if os.access(p, os.X_OK))

def laeuft(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False

programm = os.path.join(ordner, "neustartprogramm")
gelistet = os.path.join(ordner, "gelistet")
if os.path.exists(programm) and not os.path.exists(gelistet):
    with open(programm) as f:
        pid = f.read().strip()
    if f"/proc/{pid}/environ" in sys.argv[1:]:
        open(gelistet, "w").close()
        for _ in range(1200):
            if not laeuft(pid):
                break
            time.sleep(0.05)
os.execv(echt, [echt] + sys.argv[1:])
'''

SIMULATOR = r'''#!PYTHON
import os, signal, socket, sys, time
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
port = os.environ.get("VQX_LAUFBEFEHL_SIMPORT")
if port:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", int(os.environ[port])))
else:
    ordner = os.path.join(os.environ["XDG_RUNTIME_DIR"], "vqx-dde")
    os.makedirs(ordner, exist_ok=True)
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(ordner, "ddesim.sock"))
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


def laeuft(pid):
    """Whether the process exists and has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class Bus:
    """A session bus of the caller's own (not of the run)."""

    def __init__(self):
        umgebung = {k: v for k, v in os.environ.items() if k != MARKE}
        self.prozess = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=umgebung,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.adresse = self.prozess.stdout.readline().strip()

    def ende(self):
        self.prozess.terminate()
        self.prozess.wait()


class Lauf:
    """run.sh EDITION in a copy of the checkout's script: in a terminal it
    leads (art "terminal"), typed at an interactive shell that leads the
    terminal ("shell"), or without one in its own group ("gruppe")."""

    def __init__(self, quelle, ordner, edition, art, bus=None, neustartprogramm=False):
        self.ordner = ordner
        self.ausgabe = b""
        os.makedirs(os.path.join(ordner, "tools"))
        os.makedirs(os.path.join(ordner, "build", "bin"))
        os.makedirs(os.path.join(ordner, "ersatz"))
        os.makedirs(os.path.join(ordner, "laufzeit"), mode=0o700)
        shutil.copy(os.path.join(quelle, "run.sh"), ordner)
        for name in os.listdir(os.path.join(quelle, "tools")):
            if name.endswith(".sh"):
                shutil.copy(os.path.join(quelle, "tools", name), os.path.join(ordner, "tools"))
        nichts = "#!/bin/sh\nexit 0\n"
        skript(os.path.join(ordner, "tools", "deps.sh"), nichts)
        skript(os.path.join(ordner, "ersatz", "cmake"), nichts)
        skript(os.path.join(ordner, "build", "bin", edition + "_demoprofil"), nichts)
        skript(os.path.join(ordner, "build", "bin", edition), EDITION)
        if neustartprogramm:
            skript(os.path.join(ordner, "ersatz", "grep"), GREP)
        umgebung = {k: v for k, v in os.environ.items()
                    if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                                 "VQX_PROGRAM_DIR", "VQX_JOBS")}
        umgebung.update({MARKE: ordner, "XDG_RUNTIME_DIR": os.path.join(ordner, "laufzeit"),
                         "PATH": os.path.join(ordner, "ersatz") + ":" + umgebung.get("PATH", "")})
        if bus:
            umgebung["DBUS_SESSION_BUS_ADDRESS"] = bus.adresse
        if neustartprogramm:
            umgebung["VQX_LAUFBEFEHL_UEBER_NEUSTARTPROGRAMM"] = "1"
        if SIMULATOREN[edition]:
            sim, portvariable = SIMULATOREN[edition]
            skript(os.path.join(ordner, "build", "bin", sim), SIMULATOR)
            umgebung["VQX_LAUFBEFEHL_SIMPORT"] = portvariable or ""
            if portvariable:
                umgebung[portvariable] = str(freier_port())
        befehl = [os.path.join(ordner, "run.sh"), edition]
        self.terminal = None
        self.art = art
        self.status = None
        if art == "gruppe":
            self.prozess = subprocess.Popen(befehl, env=umgebung, start_new_session=True,
                                            stdin=subprocess.DEVNULL,
                                            stdout=open(os.path.join(ordner, "ausgabe.txt"), "wb"),
                                            stderr=subprocess.STDOUT)
            self.pid = self.prozess.pid
            return
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            if art == "shell":
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], umgebung)
            os.execve(befehl[0], befehl, umgebung)
        if art == "shell":
            os.write(self.terminal, (" ".join(befehl) + "\n").encode())

    def run_pid(self):
        """run.sh's process: the edition's parent, or the edition itself
        when run.sh gave its process over to it (exec)."""
        with open(self.datei("bereit")) as f:
            bereit = json.load(f)
        return bereit["pid"] if bereit["ppid"] == self.pid else bereit["ppid"]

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

    def lege_auf(self):
        os.close(self.terminal)
        self.terminal = None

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
        if self.art == "gruppe":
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


class RunSh:
    """run.sh's own process: the test's child, or (typed at a shell) an
    orphan the test adopts as its subreaper once the shell has gone."""

    def __init__(self, lauf):
        self.lauf = lauf
        self.pid = lauf.pid if lauf.art != "shell" else lauf.run_pid()
        self.status = None

    def ende(self):
        if self.lauf.art != "shell":
            if self.lauf.pruefe_ende():
                self.status = self.lauf.status
            return self.status is not None
        # Looked at before its status is asked for: one that ends in between
        # is then reaped here, not taken for another's child.
        fort = not laeuft(self.pid)
        if self.status is None:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid == self.pid:
                    self.status = status
            except ChildProcessError:
                pass
        return self.status is not None or fort


def fall(quelle, edition, art, status=0, fremder_bus=False, neustartprogramm=False):
    """One way of ending a run; returns the faults found. With
    `neustartprogramm` the restart goes through a restart program that ends
    while run.sh lists the run's processes."""
    fehler = []
    bus = Bus() if fremder_bus else None
    with tempfile.TemporaryDirectory() as ordner:
        lauf = Lauf(quelle, ordner, edition,
                    {"strg_c": "terminal", "auflegen": "terminal", "neustart_strg_c": "terminal",
                     "shell_auflegen": "shell", "neustart_shell_auflegen": "shell"}.get(art, "gruppe"),
                    bus, neustartprogramm)
        try:
            if not lauf.warte(lambda: os.path.exists(lauf.datei("bereit")) or lauf.pruefe_ende(), 60):
                return ["die Edition startete nicht:\n" + lauf.text()]
            if lauf.art != "shell" and lauf.pruefe_ende():
                return ["run.sh endete vor dem Signal:\n" + lauf.text()]
            run = RunSh(lauf)
            if lauf.art != "shell" and not lauf.warte(lambda: "zeichnet auf" in lauf.text(), 20):
                fehler.append("run.sh sagte nicht, dass die Edition aufzeichnet")
            praefix = ""
            if art.startswith("neustart_"):
                # "/Restart": the edition starts its successor and ends.
                open(lauf.datei("neustart"), "w").close()
                if not lauf.warte(lambda: os.path.exists(lauf.datei("nachfolger-bereit")), 20):
                    return ["kein Nachfolger nach dem Neustart:\n" + lauf.text()]
                with open(lauf.datei("bereit")) as f:
                    erste = json.load(f)["pid"]
                lauf.warte(lambda: not laeuft(erste), 20)
                lauf.warte(lambda: b"neu gestartet" in lauf.ausgabe, 10)
                praefix = "nachfolger-"
            erwartet = signal.SIGINT
            if art in ("strg_c", "neustart_strg_c"):
                os.write(lauf.terminal, b"\x03")
            elif art.endswith("auflegen"):
                lauf.lege_auf()
                erwartet = signal.SIGHUP
            elif art == "term":
                os.kill(run.pid, signal.SIGTERM)
                erwartet = signal.SIGTERM
            elif art == "hangups":
                # Hang-ups that come while run.sh runs the trap of the one
                # before: some of them meet that moment.
                for i in range(40):
                    os.kill(run.pid, signal.SIGHUP)
                    time.sleep(0.0005 * (i % 2))
                erwartet = signal.SIGHUP
            else:
                os.killpg(lauf.pid, signal.SIGINT)
            if not lauf.warte(lambda: os.path.exists(lauf.datei(praefix + "entlaedt")), 20):
                fehler.append("die Edition bekam kein Signal zum Beenden")
            # The unload takes its time: the command waits for it.
            time.sleep(0.3)
            if run.ende():
                fehler.append("run.sh endete, während die Edition noch entlud")
            # A shell that led the terminal has ended; run.sh is the test's now.
            if lauf.art == "shell" and not lauf.warte(lauf.pruefe_ende, 20):
                fehler.append("die Shell endete nicht beim Auflegen")
            # Whole or not at all: the edition reads it as soon as it is there.
            with open(lauf.datei(praefix + "weiter.neu"), "w") as f:
                f.write(str(status))
            os.replace(lauf.datei(praefix + "weiter.neu"), lauf.datei(praefix + "weiter"))
            if not lauf.warte(run.ende, 60):
                fehler.append("run.sh endete nicht")
            elif run.status is None:
                fehler.append("run.sh endete, sein Status ging an einen anderen")
            elif not os.WIFEXITED(run.status) or os.WEXITSTATUS(run.status) != status:
                fehler.append(f"run.sh endete mit dem Status {run.status:#x}, nicht {status}")
            lauf.warte(lambda: os.path.exists(lauf.datei(praefix + "entladen")), 5)
            if not os.path.exists(lauf.datei(praefix + "entladen")):
                fehler.append("die Edition beendete ihr Entladen nicht")
            else:
                with open(lauf.datei(praefix + "entladen")) as f:
                    entladen = json.load(f)
                if entladen["signale"] != [erwartet]:
                    fehler.append(f"die Edition bekam die Signale {entladen['signale']}, "
                                  f"nicht einmal {int(erwartet)}")
                if entladen.get("simulator") is False:
                    fehler.append("der Simulator war am Ende des Entladens fort")
                if entladen.get("bus", 0) != 0:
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
            if bus:
                bus.ende()
            # Orphans of the run the test adopted.
            try:
                while os.waitpid(-1, os.WNOHANG)[0] > 0:
                    pass
            except ChildProcessError:
                pass
    return fehler


def abgewiesen(quelle, edition):
    """A start the edition refuses (another instance runs): run.sh says
    nothing of recording and returns the edition's status."""
    fehler = []
    with tempfile.TemporaryDirectory() as ordner:
        alt = os.environ.get("VQX_LAUFBEFEHL_ABWEISEN")
        os.environ["VQX_LAUFBEFEHL_ABWEISEN"] = "1"
        try:
            lauf = Lauf(quelle, ordner, edition, "gruppe")
        finally:
            if alt is None:
                del os.environ["VQX_LAUFBEFEHL_ABWEISEN"]
            else:
                os.environ["VQX_LAUFBEFEHL_ABWEISEN"] = alt
        try:
            if not lauf.warte(lauf.pruefe_ende, 60):
                fehler.append("run.sh endete nicht")
            elif not os.WIFEXITED(lauf.status) or os.WEXITSTATUS(lauf.status) != 1:
                fehler.append(f"run.sh endete mit dem Status {lauf.status:#x}, nicht 1")
            lauf.warte(lambda: not prozesse_des_laufs(ordner), 10)
            text = lauf.text()
            if "zeichnet auf" in text:
                fehler.append("run.sh sagte, die Edition zeichne auf")
            if "wurde bereits gestartet!" not in text:
                fehler.append("die Meldung der Edition fehlt")
            if prozesse_des_laufs(ordner):
                fehler.append("nach dem Ende laufen noch Prozesse des Laufs")
            if fehler:
                fehler.append("Ausgabe von run.sh:\n" + text)
        finally:
            lauf.raeume_auf()
    return fehler


def main(quelle):
    if not shutil.which("dbus-daemon") or not shutil.which("dbus-send"):
        print("dbus-daemon oder dbus-send fehlt")
        return 77
    # Started where Ctrl+C is ignored (in the background of a script), the
    # test would hand that on to run.sh, which then could not catch it.
    if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    # A run typed at a shell outlives the shell when the terminal closes: the
    # test adopts it to learn its exit status (PR_SET_CHILD_SUBREAPER).
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)
    faelle = [
        ("rec_bis", "strg_c", {}),
        ("rec_vodidaz", "strg_c", {}),
        ("rec_bis", "auflegen", {}),
        ("rec_vodidaz", "gruppe", {}),
        ("rec_dave", "term", {"status": 3}),
        ("rec_vodidaz", "term", {"status": 4, "fremder_bus": True}),
        ("rec_taipan", "term", {"status": 5}),
        ("rec_ib", "auflegen", {}),
        ("rec_dde", "shell_auflegen", {}),
        ("rec_zazuvur", "shell_auflegen", {}),
        ("rec_ib", "neustart_strg_c", {}),
        ("rec_ib", "neustart_strg_c", {"neustartprogramm": True}),
        ("rec_dave", "neustart_shell_auflegen", {}),
        ("rec_zazuvur", "hangups", {"status": 6}),
        ("rec_bis", "hangups", {}),
        ("rec_taipan", "hangups", {}),
    ]
    fehlschlaege = 0
    for edition in ("rec_taipan", "rec_bis"):
        fehler = abgewiesen(quelle, edition)
        print(f"{edition} abgewiesen: " + ("ok" if not fehler else "FEHLER"))
        for f in fehler:
            print("  " + f)
        fehlschlaege += bool(fehler)
    for edition, art, weiteres in faelle:
        fehler = fall(quelle, edition, art, **weiteres)
        name = f"{edition} {art}" + (" (Neustartprogramm)" if weiteres.get("neustartprogramm") else "")
        print(f"{name}: " + ("ok" if not fehler else "FEHLER"))
        for f in fehler:
            print("  " + f)
        fehlschlaege += bool(fehler)
    return 1 if fehlschlaege else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
