// The tick cache: the realtime handlers put every tick into its title's cache;
// the cache timer appends each pending title's ticks to its files with one
// open per title and price kind.
#include <algorithm>
#include <cmath>
#include <utility>
#include <unordered_set>

#include "core/dateinamen.h"
#include "core/tickfile/schreibmeldungen.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/zeitpunkt.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

// A failing file is reported once, not at every timer run, until it takes
// ticks again.
std::unordered_set<std::string>& gemeldeteDateien() {
    static std::unordered_set<std::string> dateien;
    return dateien;
}

// The log takes every line of the writer unbold; a count goes as a count.
struct Logziel final : Meldungsziel {
    void NeueStatusMeldung(const std::string& t, bool) override { TaiPanRTModul::NeueStatusMeldung(t, false); }
    void NeueZaehlmeldung(const std::string& t) override { TaiPanRTModul::NeueZaehlmeldung(t); }
};

bool istWochenende(double zeit) {
    const int tag = wochentag(zeit);
    return tag == 1 || tag == 7;
}

std::vector<Tickdatensatz>* speicherZu(clTitelDef& t, std::int32_t k) {
    for (auto& [art, ticks] : t.cKursspeicher)
        if (art == k) return &ticks;
    return nullptr;
}

void schreibeTitel(clTitelDef& t) {
    // The kinds in the order they were first cached; the cache is emptied
    // whether its ticks could be written or not.
    auto speicher = std::move(t.cKursspeicher);
    t.cKursspeicher.clear();
    for (auto& eintrag : speicher) {
        // A plain variable, not a structured binding: Clang 14 cannot capture those in a lambda.
        const std::int32_t k = eintrag.first;
        t.cKursspeicher.emplace_back(k, std::move(eintrag.second));
        schritt([&] { SchreibeTickCache(t, k); });
        t.cKursspeicher.clear();
    }
}

}  // namespace

void SpeichereTickImCache(const std::shared_ptr<clTitelDef>& titel, std::int32_t k, float kurs, float volumen,
                          double zeit) {
    try {
        clTitelDef& t = *titel;
        if (t.NoWeekEnds && istWochenende(zeit)) return;
        auto* ticks = speicherZu(t, k);
        if (!ticks) ticks = &t.cKursspeicher.emplace_back(k, std::vector<Tickdatensatz>{}).second;
        // The B/A volume is classified now, with the prices of this moment.
        const float v = k == kursart::BAVolumen ? ErmittleBAVolumen(t) : volumen;
        // The subscription's first tick of a back-filled kind: where it came
        // against the source's running time, compared as instants.
        if (k >= 0 && k < static_cast<std::int32_t>(t.LiveBeginnHinterStandMs.size()) && !t.LiveBegonnen(k)) {
            std::int64_t& hinter = t.LiveBeginnHinterStandMs[static_cast<std::size_t>(k)];
            hinter = 0;
            if (const Quellzeitrahmen r = Empfang.quellzeit.rahmen(); r.bekannt()) {
                const std::int64_t standMs = unixMsAusOleNahe(r.stand, r.jetztMs);
                const std::int64_t vorlaufMs = std::llround(Empfang.quellzeit.grenzen().vorlaufSekunden * 1000);
                if (unixMsAusOleNahe(zeit, standMs) < standMs - vorlaufMs) hinter = standMs;
            }
        }
        ticks->push_back({zeit, kurs, v});
        if (WartendeTitelMenge.insert(titel.get()).second) WartendeTitel.push_back(titel);
    } catch (...) {
        // The tick is lost; the tick path shows nothing.
    }
}

namespace {

// `schluss`: the last write of the run, which also lets go of what the
// junction holds for a gap's merge that did not come.
void schreibeCache(clTitelDef& t, std::int32_t k, bool schluss) {
    auto* ticks = speicherZu(t, k);
    Nahtstelle* naht = t.NahtZu(k);
    // Ticks of an earlier subscription go in before the junction of this one
    // sees any.
    const std::size_t vorAbo = naht ? std::exchange(t.VorAboGecacht[static_cast<std::size_t>(k)], 0) : 0;
    const bool gehalten = schluss && naht && naht->haeltZurueck();
    if ((!ticks || ticks->empty()) && !gehalten) return;
    std::vector<Tickdatensatz> leer;
    if (!ticks) ticks = &leer;
    TickStapelZiel ziel;
    std::string name;
    if (k >= 0 && static_cast<std::size_t>(k) < t.Dateipfad.size()) name = t.Dateipfad[static_cast<std::size_t>(k)];
    if (name.empty()) name = ErmittleDateiname(t, k);
    name = BereinigeDateiname(name);
    const std::string ordner = ErmittleTitelordner(t);
    ziel.pfad = ordner + name;
    ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
    ziel.geprueft = t.KonsistenzFlag(k);
    ziel.kopfErneuern = false;
    // The stream's records keep the file in time order by the server's
    // running time; a tick index's are the PC's.
    if (t.Abonniert) ziel.quellzeit = Empfang.quellzeit.rahmen();
    // Sent again into the gap before the stream (the server's clock set
    // back): held until the back-fill's merge; let go at the latest below.
    ziel.haltenBisZumNachtrag = true;
    // The server's clock set back runs its market again from the earlier
    // moment: a trade of its time behind stored ones ahead of it goes in at
    // its time.
    ziel.anIhrerZeitEinfuegen = true;
    if (naht) {
        const auto schluessel = Titelsammlung_t::Schluessel(t.SymbolNr);
        naht->setzeLueckeAb(Aufzeichnungsluecken.offenFuer(schluessel), Aufzeichnungsluecken.offenFuerMs(schluessel));
    }
    GehalteneMeldungen meldung;
    auto schreibe = [&](std::size_t von, std::size_t bis, Nahtstelle* mit) {
        if (von >= bis) return true;
        ziel.naht = mit;
        const std::size_t vorher = meldung.anzahl();
        bool ok = SchreibeTicks(ziel, ticks->data() + von, bis - von, meldung);
        if (!ok && meldung.anzahl() > vorher && !ordnerExistiert(ordner)) {
            // The catalogue folder was removed while we ran: create it, try
            // again. The junction has taken these ticks already.
            VergissKatalogordner(ordner);
            ziel.pfad = ErmittleTitelordner(t) + name;
            ziel.naht = nullptr;
            meldung.nochmalVersuchen(vorher);
            ok = SchreibeTicks(ziel, ticks->data() + von, bis - von, meldung);
        }
        return ok;
    };
    const std::size_t n = ticks->size();
    const std::size_t grenze = std::min(vorAbo, n);
    const bool frueher = schreibe(0, grenze, nullptr);
    bool ok = schreibe(grenze, n, naht) && frueher;
    // Held for a gap's merge, yet no gap of the title is open any more (its
    // back-fill ended; the server sent them behind the file's end after
    // what the answer reached): no merge will write them, the stored end
    // lies past them, so they go in at their time now.
    if (gehalten || (naht && naht->haeltZurueck() &&
                     Aufzeichnungsluecken.offenFuer(Titelsammlung_t::Schluessel(t.SymbolNr)) == 0)) {
        ziel.naht = naht;
        ok = GibGehalteneFrei(ziel, meldung) && ok;
    }
    auto& gemeldet = gemeldeteDateien();
    // What the writer says of ticks it left out goes to the log; a failure
    // only once until the file takes ticks again.
    bool sagen = ok;
    if (ok)
        gemeldet.erase(ziel.pfad);
    else if (!meldung.leer())
        sagen = gemeldet.insert(ziel.pfad).second;
    if (sagen) {
        Logziel logdatei;
        meldung.weiterAn(logdatei);
    }
    ticks->clear();
}

}  // namespace

void SchreibeTickCache(clTitelDef& t, std::int32_t k) { schreibeCache(t, k, false); }

std::int32_t DatenCacheIntervallFuer(float kps) {
    if (kps < 500) return 100;
    if (kps < 1000) return 250;
    if (kps < 1500) return 400;
    if (kps < 2000) return 700;
    if (kps < 3000) return 1000;
    if (kps < 4500) return 2000;
    return 2500;
}

namespace {
void schreibeWartende(bool gehalteneAuch) {
    auto wartend = std::move(WartendeTitel);
    WartendeTitel.clear();
    WartendeTitelMenge.clear();
    for (auto& t : wartend) {
        if (!gehalteneAuch && GehalteneTitel.count(t.get())) {
            WartendeTitel.push_back(t);
            WartendeTitelMenge.insert(t.get());
            continue;
        }
        schritt([&] { schreibeTitel(*t); });
    }
}
}  // namespace

void DatenCacheTimer() {
    if (WartendeTitel.empty()) return;
    schreibeWartende(false);
    const std::int32_t neu = DatenCacheIntervallFuer(KurseProSekundeSmooth);
    if (neu != DatenCacheTimerIntervall) {
        DatenCacheTimerIntervall = neu;
        if (Hauptfenster.DatenCacheIntervall) schritt([&] { Hauptfenster.DatenCacheIntervall(neu); });
    }
}

void SchreibeAlleTickCaches() {
    GehalteneTitel.clear();
    schreibeWartende(true);
    // What a junction still holds for a gap's merge goes in before the run ends.
    for (const auto& t : Titelsammlung.reihe())
        for (std::int32_t k = 0; k < 3; ++k)
            if (Nahtstelle* n = t->NahtZu(k); n && n->haeltZurueck()) schritt([&] { schreibeCache(*t, k, true); });
}

void GibGehalteneTicksFrei(clTitelDef& t) {
    if (Aufzeichnungsluecken.offenFuer(Titelsammlung_t::Schluessel(t.SymbolNr)) != 0) return;
    for (std::int32_t k = 0; k < 3; ++k)
        if (Nahtstelle* n = t.NahtZu(k); n && n->haeltZurueck()) schritt([&] { schreibeCache(t, k, true); });
}

void SchreibeTickCacheJetzt(clTitelDef& t, std::int32_t k) {
    schritt([&] { SchreibeTickCache(t, k); });
    auto& sp = t.cKursspeicher;
    std::erase_if(sp, [k](const auto& e) { return e.first == k; });
}

void HalteTickCache(const clTitelDef& t, bool halten) {
    if (halten)
        GehalteneTitel.insert(&t);
    else
        GehalteneTitel.erase(&t);
}

void VerwerfeTickCache(clTitelDef& t) {
    t.cKursspeicher.clear();
    t.VorAboGecacht = {};
}

}  // namespace vqx::TaiPanRTModul
