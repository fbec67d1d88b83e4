#!/usr/bin/env python3
"""Runs the seam's generated ledgers of every edition on fresh seeds, in parallel.

    tools/nahtsweep.py [--faelle N] [--jobs J] [--block B] [--build DIR] [--nur NAME,...] [--saat S]

N cases in all (default 100000), shared evenly among the ledgers (`--nur` picks some: kern,
merge, zazuvur, taipan, bis, ib, taipanlauf, bislauf, dave, zazuvurzeit, ibfalt, ibfaltnaht,
ibsocket, iblauf). The first six run the seam's rules in milliseconds a case; the others run an
edition's own road (stops, starts, requests, the changes of time) and take a share of their part
(`TEUER`: taipanlauf 1/500 at about 2 s a case, zazuvurzeit 1/500, dave and ibfalt 1/100, ibsocket
and iblauf 1/200 at about 1 s a case, bislauf and ibfaltnaht 1/20), in blocks
of at most 20. Blocks are of B cases (default 20000) from random first seeds, J
processes at a time (default: one per core). Prints every failing seed with the line that runs it
again, once a minute the cases run so far, then the cases run, the failures and the time. Exit
status 1 when a seed failed. A seed a sweep finds becomes a fixed regression seed of the ledger's
test (its `weitere` list).
"""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import time

# name, test binary, test filter, environment prefix, line that counts the cases
LEDGERS = [
    ("kern", "tickfile_tests", "Nahtstelle.EveryTradeStandsOnceWhereHistory*", "VQX_NAHT", r"\[ seam +\] (\d+) cases"),
    ("merge", "tickfile_tests", "Nahtstelle.EveryTradeStandsOnceWhereAnswers*", "VQX_NAHTMERGE", r"\[ seam merge +\] (\d+) cases"),
    ("zazuvur", "zazuvur_tests", "TagesnachtragNaht.*", "VQX_NAHT", r"\[ seam +\] (\d+) cases"),
    ("taipan", "taipan_datenpflege_tests", "TaiPanDatenpflege.EveryTrade*", "VQX_NAHT", r"\[ seam +\] (\d+) cases"),
    ("bis", "bisdatenpflege_tests", "DatenpflegeNaht.*", "VQX_NAHT", r"\[ seam +\] (\d+) cases"),
    ("ib", "ibbackfill_tests", "IBNahtbuch.*", "VQX_IBNAHT", r"\[ ib seam +\] (\d+) cases"),
    ("taipanlauf", "taipanlauf_tests", "TaiPanLauf.*", "VQX_TAIPANLAUF", r"\[ taipan run +\] (\d+) cases"),
    ("bislauf", "bisdatenpflege_tests", "BisLauf.JederHandel*", "VQX_BISLAUF", r"\[ bis run +\] (\d+) cases"),
    # The roads across the changes of time: rec_dave's module against simsino, rec_zazuvur's
    # day list beside its stream, rec_ib's window walk and its seam in the repeated hour.
    ("dave", "dave_datenpflege_tests", "Nachtrag.JederHandelEinmalUeberZeitumstellungUndMitternacht", "VQX_DAVE_ZEIT", None),
    ("zazuvurzeit", "zazuvur_tests", "NachtragAmStrom.EveryTradeStandsOnceInTheOrder*", "VQX_ZAZ_ZEIT", None),
    ("ibfalt", "ibbackfill_tests", "FaltfensterTest.TheWalk*", "VQX_IBFALT", None),
    ("ibfaltnaht", "ibbackfill_tests", "IBFaltnaht.*", "VQX_IBFALTNAHT", r"\[ ib fold +\] (\d+) cases"),
    # rec_ib's socket lost around the start's back-fill, then a stop and the next start.
    ("ibsocket", "ibbackfill_tests", "StromnahtTest.EinVerlorenerSocket*", "VQX_IBSOCKET", None),
    # rec_ib's whole road: stops, starts, 1100/1101 and lost sockets, its window walk and its seam.
    ("iblauf", "ibbackfill_tests", "IbLaufTest.*", "VQX_IBLAUF", r"\[ ib run +\] (\d+) cases"),
]

# Ledgers that run a whole edition's road (seconds a case, not milliseconds):
# they get this share of their even part of N, in blocks of at most 20.
TEUER = {"taipanlauf": 1 / 500, "bislauf": 1 / 20, "dave": 1 / 100, "zazuvurzeit": 1 / 500, "ibfalt": 1 / 100,
         "ibfaltnaht": 1 / 20, "ibsocket": 1 / 200, "iblauf": 1 / 200}


FEHLER = re.compile(r"seed (0x[0-9a-fA-F]+)[:,] (.*?)\s[(;]?\s*again: ", re.S)


def block(binary, filt, prefix, zaehler, saat, anzahl):
    env = dict(os.environ)
    env[prefix + "_SAAT"] = hex(saat)
    env[prefix + "_FAELLE"] = str(anzahl)
    env.pop(prefix + "_ZEIGEN", None)
    env["TZ"] = "Europe/Berlin"  # as ctest runs them
    p = subprocess.run([binary, "--gtest_filter=" + filt], env=env, capture_output=True, text=True)
    text = p.stdout + p.stderr
    # A ledger without a line of its own runs the cases it was given.
    gelaufen = sum(int(m) for m in re.findall(zaehler, text)) if zaehler else anzahl
    fehler = FEHLER.findall(text)
    if p.returncode != 0 and not fehler:
        fehler = [(hex(saat), "the test ended with status %d without a seed:\n%s" % (p.returncode, text[-2000:]))]
    return gelaufen, fehler


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--faelle", type=int, default=100000)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--block", type=int, default=20000)
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--nur", default="")
    ap.add_argument("--saat", type=lambda s: int(s, 0), default=None, help="first seed (default: random)")
    a = ap.parse_args()

    nur = [n for n in a.nur.split(",") if n]
    ledgers = [l for l in LEDGERS if not nur or l[0] in nur]
    if not ledgers:
        sys.exit("keine Nahtbücher gewählt: " + a.nur)
    rng = random.Random(a.saat)
    auftraege = []
    je = max(1, a.faelle // len(ledgers))
    for name, binary, filt, prefix, zaehler in ledgers:
        pfad = os.path.normpath(os.path.join(a.build, "tests", binary))
        if not os.access(pfad, os.X_OK):
            sys.exit("nicht gebaut: " + pfad + " (erst ./test.sh)")
        anteil = TEUER.get(name, 1)
        groesse = a.block if anteil == 1 else min(a.block, 20)
        teil = max(1, int(je * anteil))
        rest = teil
        while rest > 0:
            n = min(groesse, rest)
            # Seeds far from the ones ctest runs (those lie below 2^32).
            saat = a.saat + (teil - rest) if a.saat is not None else rng.randrange(1 << 40, 1 << 48)
            auftraege.append((name, pfad, filt, prefix, zaehler, saat, n))
            rest -= n

    beginn = time.monotonic()
    gelaufen, fehler = {}, []
    gemeldet = beginn
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        laeufe = {pool.submit(block, p, f, pr, z, s, n): (name, p, f, pr) for name, p, f, pr, z, s, n in auftraege}
        for fertig in concurrent.futures.as_completed(laeufe):
            name, pfad, filt, prefix = laeufe[fertig]
            n, f = fertig.result()
            gelaufen[name] = gelaufen.get(name, 0) + n
            for saat, grund in f:
                fehler.append(name)
                print("%s: seed %s: %s\n  again: %s_SAAT=%s %s_FAELLE=1 %s_ZEIGEN=1 %s --gtest_filter='%s'"
                      % (name, saat, grund, prefix, saat, prefix, prefix, pfad, filt), flush=True)
            # A sweep cut short still tells what it ran: a line a minute.
            if time.monotonic() - gemeldet >= 60:
                gemeldet = time.monotonic()
                print("so far: %d cases in %.0f s, %d failed" % (sum(gelaufen.values()), gemeldet - beginn, len(fehler)),
                      flush=True)
    dauer = time.monotonic() - beginn
    for name, *_ in ledgers:
        print("%-11s %10d cases, %d failed" % (name, gelaufen.get(name, 0), fehler.count(name)))
    print("%d cases in %.0f s, %d failed" % (sum(gelaufen.values()), dauer, len(fehler)))
    sys.exit(1 if fehler else 0)


if __name__ == "__main__":
    main()
