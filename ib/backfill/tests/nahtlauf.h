#pragma once
// What rec_ib's generated seam tests share to run the real writer and merge
// in one process: status lines caught, an event pump with nothing else to
// run, a tick file's records read back, and a back-fill next to the stream
// planned and merged as the automatic run does.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tickschreiber.h"
#include "ib/backfill/nahtplan.h"
#include "ib/kern/uhrbuch.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"

namespace vqx::test {

struct Faenger final : Meldungsziel {
    std::vector<std::string> zeilen;
    void NeueStatusMeldung(const std::string& text, bool) override { zeilen.push_back(text); }
};

// The merge lets events run; nothing else comes here.
struct StillePumpe final : Ereignisschleife {
    void einmal() override {}
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override { return b(); }
};

inline std::vector<Tickdatensatz> leseAlle(const std::string& pfad) {
    std::vector<Tickdatensatz> r;
    if (const auto inhalt = leseDatei(pfad); inhalt && inhalt->size() >= KopfLaenge)
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            r.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data() + p)));
    return r;
}

// The header of the tests' trade files.
inline void Testkopf(Tickdateikopf& k) {
    setzeFeld(k.Kennung, Dateikennung);
    k.MitVolumen = -1;
}

// The stored records from the first stamp not before `von` up to the first
// not before `bis`, as the run reads them (that first looked for back from
// where the stream begins, as the merge looks, where the stamps step back);
// with `naht`, none of its stream's records at the file's end.
// `vorDemSprung`: as IBModul::LeseGespeicherte's.
inline std::vector<Tickdatensatz> LiesGespeicherte(const std::string& pfad, double von, double bis,
                                                   std::size_t hoechstens, const Nahtstelle* naht = nullptr,
                                                   bool vorDemSprung = false) {
    std::vector<Tickdatensatz> r;
    const auto alle = leseAlle(pfad);
    std::size_t ende = alle.size();
    if (naht && naht->imDatei() > 0 && naht->imDatei() <= alle.size() &&
        alle[alle.size() - naht->imDatei()] == naht->ersterImDatei())
        ende = alle.size() - naht->imDatei();
    const auto schritt = static_cast<std::size_t>(MergeSuchschrittSaetze);
    std::size_t i = 0;
    for (std::size_t p = ende; p >= schritt; p -= schritt)
        if (alle[p - schritt].Zeitpunkt < von) {
            i = p - schritt + 1;
            break;
        }
    while (i < alle.size() && alle[i].Zeitpunkt < von) ++i;
    if (vorDemSprung && i >= ende && ende < alle.size()) {
        std::size_t q = ende;
        while (q > 0 && alle[q - 1].Zeitpunkt < von && !(alle[q - 1].Zeitpunkt < von - 3600.0 / 86400.0)) --q;
        if (q > 0 && !(alle[q - 1].Zeitpunkt < von)) {
            while (q > 1 && !(alle[q - 2].Zeitpunkt < von)) --q;
            i = q - 1;
        }
    }
    for (; i < ende && alle[i].Zeitpunkt < bis && r.size() < hoechstens; ++i) r.push_back(alle[i]);
    return r;
}

// The seam of one window's bars (`balken`, answered up to the TWS's "now"
// at `historieBis`, after the stream began) with the stream's records since
// its subscription (`live`, up to 512 taken), the last bars before the
// window given (`vorBalken`), as the automatic run plans it. `uhrDavor`: the
// clock the stored end was saved with, where it differs.
inline Nahtplan PlaneNebenDemStrom(const std::string& pfad, const Nahtstelle& naht, const Uhrbuch& buch,
                                   const Uhrbereich& uhr, const std::vector<Tickdatensatz>& balken,
                                   const std::vector<Tickdatensatz>& vorBalken,
                                   const std::vector<Tickdatensatz>& live, double historieBis,
                                   std::optional<Uhrbereich> uhrDavor = std::nullopt) {
    const std::vector<Zeitspanne> spannen = {{balken.front().Zeitpunkt, balken.back().Zeitpunkt}};
    Nahtlage lage;
    lage.historie = balken;
    lage.spannen = spannen;
    lage.vorBalken = vorBalken;
    lage.bisZurNaht = naht.liveBegonnen();
    lage.liveAb = naht.liveAb();
    lage.fruehesterLive = naht.liveAb();
    lage.bisZumStrom = true;
    lage.live = live;
    lage.alleLive = live.size() < 512;
    lage.historieBis = historieBis;
    lage.uhr = uhr;
    lage.uhrDavor = uhrDavor;
    lage.uhrversatz = uhr.mitte;
    lage.lies = [pfad, &naht](double von, double bis, std::size_t hoechstens) {
        return LiesGespeicherte(pfad, von, bis, hoechstens, &naht);
    };
    lage.buch = &buch;
    lage.stromBleibt = lage.bisZurNaht;
    return PlaneNaht(lage);
}

// A plan merged as rec_ib merges next to the stream (history and live records
// in two clocks), the book following it into its side record.
// `historieAbMs`: the earliest moment the answer can have begun at (0: not
// known).
inline void MergeNebenDemStrom(const std::string& pfad, bool& geprueft, Nahtstelle& naht, Uhrbuch& buch,
                               const Nahtplan& plan, Meldungsziel& status, std::int64_t historieAbMs = 0) {
    MergeZiel ziel;
    ziel.pfad = pfad;
    ziel.kopf = Testkopf;
    ziel.geprueft = &geprueft;
    ziel.volumenFilter = true;
    ziel.spannen = plan.spannen;
    ziel.naht = &naht;
    ziel.ganzeAntwort = true;
    ziel.spannenWieGegeben = true;
    ziel.stromBleibt = true;
    ziel.historieAbMs = historieAbMs;
    ziel.stromVersatzVon = plan.versatzVon;
    ziel.stromVersatzBis = plan.versatzBis;
    const std::vector<Tickdatensatz> inTws(buch.saetze().begin(), buch.saetze().end());
    ziel.inQuellSekunden = inTws;
    KeineFortschrittsanzeige anzeige;
    MergeMitUhrbuch(
        buch, plan.spannen, plan.bleibenTws, plan.historieTws,
        [&] {
            bool gescheitert = false;
            ArbeiteDatenEin(anzeige, ziel, plan.historie, status, &gescheitert);
            return !gescheitert;
        },
        [&](const Uhrbuch& stand) { SchreibeUhrbuch(pfad, stand); });
}

}  // namespace vqx::test
