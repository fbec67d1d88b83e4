#!/usr/bin/env python3
"""Checks the start of every program with windows: right after its
QApplication is made (within the next three statements, before any widget),
it calls vqx::richteDeutschEin(), so German is the default locale and Qt's own
dialogs, menus and calendars speak German whatever the machine's locale.
Tests and benchmarks are exempt. Exit status 1 lists the offenders."""
import os
import re
import sys

AUSGENOMMEN = {"tests", "bench", ".git"}
ANWENDUNG = re.compile(r"\bQApplication\s+\w+\s*[({]")
AUFRUF = re.compile(r"\brichteDeutschEin\s*\(\s*\)\s*;")


def anweisungen(text, ab):
    """The next statements after position `ab`, comments dropped."""
    rest = re.sub(r"//[^\n]*", "", text[ab:])
    return [a.strip() for a in rest.split(";")[1:5]]


def main(wurzel):
    fehler = []
    gepruefte = 0
    for ordner, unterordner, dateien in os.walk(wurzel):
        unterordner[:] = [u for u in unterordner
                          if u not in AUSGENOMMEN and not u.startswith("build")]
        for datei in dateien:
            if not datei.endswith(".cpp"):
                continue
            pfad = os.path.join(ordner, datei)
            with open(pfad, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if "int main(" not in text:
                continue
            for treffer in ANWENDUNG.finditer(text):
                gepruefte += 1
                folgende = anweisungen(text, treffer.start())
                if not any(AUFRUF.search(a + ";") for a in folgende[:3]):
                    fehler.append(os.path.relpath(pfad, wurzel))
    for f in fehler:
        print(f"{f}: vqx::richteDeutschEin() fehlt direkt nach der QApplication")
    if gepruefte == 0:
        print("kein Programm mit Fenstern gefunden")
        return 1
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
