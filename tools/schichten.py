#!/usr/bin/env python3
"""Checks that no include runs from a lower room up to a higher one, and that
no edition includes another edition's headers. Tests are exempt (a test may
drive an edition through a shared piece). Exit status 1 lists the offenders."""
import os
import re
import sys

# Rank of each room from the ground up; a file may include its own room and
# rooms of a lower rank. Editions share one rank and include only themselves.
RAENGE = {
    "platform": 0,
    "core": 1, "simfeed": 1,
    "quotebridge": 2, "feedlink": 2,
    "formulare": 3,
    "foldertree": 4, "viewer": 4, "restarter": 4,
    "recorder": 5,
    "sifter": 6,
}
EDITIONEN = {"ib", "taipan", "bis", "dave", "vodidaz", "dde", "zazuvur"}
EDITIONSRANG = 7
# What a room may include beside the lower ranks (viewer and the folder tree
# stand side by side; restarter starts an edition's program, never its code).
AUSNAHMEN = {}

def rang(raum):
    if raum in EDITIONEN:
        return EDITIONSRANG
    return RAENGE.get(raum)

def main(wurzel):
    fehler = []
    muster = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for raum in sorted(set(RAENGE) | EDITIONEN):
        basis = os.path.join(wurzel, raum)
        if not os.path.isdir(basis):
            continue
        for ordner, _, dateien in os.walk(basis):
            teile = os.path.relpath(ordner, wurzel).split(os.sep)
            if "tests" in teile:
                continue
            for name in dateien:
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                pfad = os.path.join(ordner, name)
                with open(pfad, encoding="utf-8", errors="replace") as f:
                    for nr, zeile in enumerate(f, 1):
                        m = muster.match(zeile)
                        if not m or "/" not in m.group(1):
                            continue
                        ziel = m.group(1).split("/")[0]
                        if ziel == raum or rang(ziel) is None:
                            continue
                        if ziel in EDITIONEN or rang(ziel) > rang(raum) or (
                                rang(ziel) == rang(raum) and ziel not in AUSNAHMEN.get(raum, ())
                                and raum not in EDITIONEN):
                            if raum in EDITIONEN and ziel not in EDITIONEN and rang(ziel) < EDITIONSRANG:
                                continue
                            fehler.append(f"{os.path.relpath(pfad, wurzel)}:{nr}: {raum} -> {m.group(1)}")
    for f in fehler:
        print(f)
    return 1 if fehler else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
