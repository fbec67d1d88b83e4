#include "core/tickfile/tickschreiber.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <unordered_set>

#include "core/tickfile/journal.h"
#include "core/tickfile/laufend.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/zeitfolge.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

template <std::size_t N>
bool nurNul(const std::array<char, N>& feld) {
    return std::all_of(feld.begin(), feld.end(), [](char c) { return c == '\0'; });
}

}  // namespace

namespace {

// The once-per-run check of a file that is not a header and whole records.
// A tick file whose last record was cut short (power loss in mid-write) would
// otherwise take no tick ever again: the partial record is cut and that is
// said in bold. Anything else is not ours to touch; it is said once (plain)
// and false returned. `groesse` becomes the new length.
bool schneideTeilsatzAb(clDateiIO& datei, const std::string& pfad, std::int64_t& groesse,
                        Meldungsziel& meldung) {
    bool kennung = false;
    if (groesse > KopfLaenge) {
        std::array<std::uint8_t, KopfLaenge> roh{};
        datei.SeekAbsolute(0);
        kennung = datei.ReadRaw(roh.data(), roh.size()) == roh.size() &&
                  Tickdateikopf::ausBytes(roh.data()).hatKennung();
    }
    if (!kennung) {
        meldung.NeueStatusMeldung("Keine Ticks in " + pfad + ": die Länge von " + std::to_string(groesse) +
                                      " Bytes passt nicht zu einer Tickdatei",
                                  false);
        return false;
    }
    const std::int64_t rest = (groesse - KopfLaenge) % SatzLaenge;
    datei.SeekAbsolute(groesse - rest);
    datei.SetzeDateiEnde();
    groesse -= rest;
    meldung.NeueStatusMeldung("Unvollständigen letzten Datensatz (" + std::to_string(rest) + " Bytes) in " +
                                  pfad + " abgeschnitten",
                              true);
    return true;
}

// A rewrite in another process (the viewer's, the filter's) renames its copy
// over the file and then takes what reached the old file meanwhile. The
// shared lock keeps each append wholly before that look (the rewrite waits
// for it) or sends it to the file now at the path; the rewrite holds the new
// file until its look is done, so appends stay in time order.
Dateistand oeffneZumAnhaengen(clDateiIO& datei, const std::string& pfad) {
    for (int versuch = 0;; ++versuch) {
        while (::flock(datei.FileHandle(), LOCK_SH) != 0 && errno == EINTR) {
        }
        const Dateistand stand = datei.Zustand();
        if (stand.verweise > 0 || versuch == 10) return stand;
        datei.CloseFile();
        datei.OpenFile(pfad, false);
    }
}

void alsBytesAn(std::string& puffer, const Tickdatensatz& s) {
    const auto b = s.alsBytes();
    puffer.append(reinterpret_cast<const char*>(b.data()), b.size());
}

// The one append of the writer. `saetze(neu, merge)` builds the records into
// `neu` (a running merge takes them from there), or, while a restore is
// awaited, into the held ticks; false when it refused them (nothing is then
// written for this call, and no file is made). Where the source's time is
// known the file's end takes them in time order (zeitfolge.h); `neu` is left
// holding what was written.
template <class Saetze>
bool anhaengen(const std::string& pfad, const KopfBauer& kopfBauer, bool* merker, bool kopfErneuern,
               const KopfPruefer& pruefeKopf, Saetze&& saetze, std::vector<detail::Zeitfolgesatz>& neu,
               const Quellzeitrahmen& quellzeit, const Nahtstelle* naht, Meldungsziel& meldung,
               bool* abgelehnt = nullptr, Nahtstelle* halteIn = nullptr,
               std::vector<detail::Zeitfolgesatz>* anIhrerZeit = nullptr) {
    bool ohneMerker = false, ohneAblehnung = false;
    bool& geprueft = merker ? *merker : ohneMerker;
    bool& fremd = abgelehnt ? *abgelehnt : ohneAblehnung;
    fremd = false;
    clDateiIO datei;
    std::int64_t vorher = -1;  // length to cut back to when the append fails
    try {
        // An interrupted merge is undone before the length means anything.
        // While a merge's journal could not be played back, ticks are held:
        // the restore would cut whatever is appended before it.
        detail::ZurueckgehalteneTicks* gehalten = detail::findeZurueckgehaltene(pfad);
        if (!geprueft || gehalten) StelleTickdateiWiederHer(pfad);
        if (gehalten && dateiExistiert(Journalpfad(pfad))) return saetze(nullptr, &gehalten->saetze);

        // The records first: a file is opened (and made) only for records it
        // takes; refused ones would leave an empty file behind, which every
        // listing then shows.
        neu.clear();
        const bool angenommen = saetze(&neu, nullptr);
        if (!angenommen && !gehalten) return false;

        datei.OpenFile(pfad, false);
        const Dateistand stand = oeffneZumAnhaengen(datei, pfad);
        if (auto* merge = detail::findeLaufende(stand.schluessel)) {
            if (gehalten) {
                auto frueher = detail::nimmZurueckgehaltene(pfad);
                merge->nachzuegler.insert(merge->nachzuegler.end(), frueher.begin(), frueher.end());
            }
            // The merge writes them in time order after what it merged.
            for (const auto& z : neu) merge->nachzuegler.push_back(z.satz);
            neu.clear();
            datei.CloseFile();
            return angenommen;
        }

        std::int64_t groesse = stand.groesse;
        std::int64_t schreibpos = 0;
        const bool neueDatei = groesse == 0;  // its header goes with the records
        if (neueDatei) {
            vorher = 0;
        } else {
            if (!istWohlgeformt(groesse)) {
                if (geprueft || !schneideTeilsatzAb(datei, pfad, groesse, meldung)) {
                    geprueft = true;  // reported once; left alone for the rest of the run
                    fremd = true;
                    datei.CloseFile();
                    return false;
                }
            }
            if (!geprueft) {
                if (pruefeKopf) {
                    std::array<std::uint8_t, KopfLaenge> roh{};
                    datei.SeekAbsolute(0);
                    datei.ReadRaw(roh.data(), roh.size());
                    Tickdateikopf kopf = Tickdateikopf::ausBytes(roh.data());
                    switch (pruefeKopf(kopf)) {
                        case Kopfpruefung::Lassen: break;
                        case Kopfpruefung::Schreiben: {
                            const auto neu = kopf.alsBytes();
                            datei.SeekAbsolute(0);
                            datei.WriteRaw(neu.data(), neu.size());
                            break;
                        }
                        case Kopfpruefung::Ablehnen:
                            fremd = true;
                            datei.CloseFile();
                            meldung.NeueStatusMeldung("Keine Ticks in " + pfad + ": die Datei ist keine Tickdatei",
                                                      false);
                            return false;
                    }
                } else if (kopfErneuern) {
                    std::array<std::uint8_t, KopfLaenge> roh{};
                    datei.SeekAbsolute(0);
                    const std::size_t gelesen = datei.ReadRaw(roh.data(), roh.size());
                    const Tickdateikopf kopf = Tickdateikopf::ausBytes(roh.data());
                    if (gelesen > 0 && nurNul(kopf.Titelname) && nurNul(kopf.Langkurzname)) {
                        datei.SeekAbsolute(0);
                        datei.WriteNewHeader(kopfBauer);
                    }
                }
                if (BereinigeTickdatei(datei, pfad)) groesse = datei.FileSize();
                geprueft = true;
            }
            schreibpos = groesse;
        }

        // Held ticks are older than the file's end can tell: they go in as
        // they were held, and what comes with them as it comes.
        if (quellzeit.bekannt() && !gehalten)
            detail::OrdneEin(pfad, datei, Dateistand{schreibpos, stand.schluessel, stand.verweise}, quellzeit,
                             naht, neu, meldung, halteIn, anIhrerZeit);

        if (vorher < 0) vorher = schreibpos;
        datei.SeekAbsolute(schreibpos);
        std::string puffer;
        if (neueDatei) {
            Tickdateikopf kopf;
            if (kopfBauer) kopfBauer(kopf);
            const auto b = kopf.alsBytes();
            puffer.append(reinterpret_cast<const char*>(b.data()), b.size());
        }
        if (gehalten) {  // the held ticks come first: they are older
            for (const auto& s : gehalten->saetze) alsBytesAn(puffer, s);
        }
        for (const auto& z : neu) alsBytesAn(puffer, z.satz);
        if (!puffer.empty()) datei.WriteRaw(puffer.data(), puffer.size());
        datei.CloseFile();
        if (quellzeit.bekannt())
            detail::ZeitfolgeGeschrieben(
                pfad, Dateistand{schreibpos + static_cast<std::int64_t>(puffer.size()), stand.schluessel, stand.verweise});
        if (gehalten) detail::nimmZurueckgehaltene(pfad);
        return angenommen;
    } catch (const Laufzeitfehler& e) {
        // A short write must not leave part of a record: the file would take
        // no tick ever again.
        if (vorher >= 0 && datei.IsOpen()) (void)::ftruncate(datei.FileHandle(), vorher);
        meldung.NeueStatusMeldung("Fehler Nr. " + std::to_string(e.nummer()) + " beim Speichern von " +
                                      pfad + " (" + e.beschreibung() + ")",
                                  false);
        if (datei.IsOpen()) datei.CloseFile();
        return false;
    }
}

// A live record on its way to the file: moved where it lies after the
// source's time, then shown to the junction. False: history's copy, which a
// back-fill wrote already.
bool DurchDieNaht(detail::Zeitfolgesatz& z, const std::string& pfad, Nahtstelle* naht,
                  const Quellzeitrahmen& quellzeit, Meldungsziel& meldung) {
    detail::NachDerQuellzeit(z, quellzeit);
    if (!naht) return true;
    // The check knows history up to its end; a record stamped after it is
    // the writer's to hold against what the file holds (a source's clock set
    // back sends again what the stream stored after history's end).
    const Stromabgleich& a = naht->abgleich();
    z.abgleich = a.aktiv() && NahtStufe(z.satz.Zeitpunkt, naht->stufeMs()) <= NahtStufe(a.ende(), naht->stufeMs());
    const bool nehmen = naht->nimmLive(z.satz);
    // Stamped behind where the stream stands in history: the check could not
    // place it, what the file holds decides (a copy sent again, else moved).
    if (naht->hinterDemStand()) z.abgleich = false;
    z.nachDerHistorie = naht->nachDerHistorie();
    if (const auto n = naht->nimmZaehler(); !n.leer()) meldung.NeueZaehlmeldung(NahtMeldung(pfad, n));
    return nehmen;
}

// What the writer handed on to go in at its time (zeitfolge.h): merged with
// no span, so no stored record is replaced and the file stays in time order.
// Where the merge fails they go in at the end as any other record behind it.
bool fuegeAnIhrerZeitEin(const std::string& pfad, const KopfBauer& kopf, bool* geprueft, bool kopfErneuern,
                         const Quellzeitrahmen& quellzeit, Nahtstelle* naht,
                         std::vector<detail::Zeitfolgesatz>& saetze, Meldungsziel& meldung) {
    if (saetze.empty()) return true;
    std::vector<Tickdatensatz> frei;
    frei.reserve(saetze.size());
    static const Zeitspanne keine{0, 0};
    MergeZiel m;
    m.pfad = pfad;
    m.kopf = kopf;
    m.geprueft = geprueft;
    m.spannen = std::span<const Zeitspanne>(&keine, 1);
    m.stempel = [](Tickdateikopf&, double) {};  // no back-fill: the header keeps its time
    m.endeDesSchreibers = true;
    for (const auto& z : saetze) {
        frei.push_back(z.satz);
        const std::int64_t ms = unixMsAusOleNahe(z.satz.Zeitpunkt, quellzeit.jetztMs);
        if (m.historieAbMs == 0 || ms < m.historieAbMs) m.historieAbMs = ms;
    }
    KeineFortschrittsanzeige anzeige;
    bool misslungen = false;
    if (ArbeiteDatenEin(anzeige, m, frei, meldung, &misslungen) > 0) {
        if (naht)
            for (const auto& s : frei) naht->imDateiGeschrieben(s);
        std::vector<std::int64_t> ms;
        ms.reserve(frei.size());
        for (const auto& s : frei) ms.push_back(unixMsAusOleNahe(s.Zeitpunkt, quellzeit.jetztMs));
        detail::ZeitfolgeAnIhrerZeitEingefuegt(pfad, ms);
        return true;
    }
    std::vector<detail::Zeitfolgesatz> neu;
    const bool geschrieben = anhaengen(
        pfad, kopf, geprueft, kopfErneuern, KopfPruefer{},
        [&](std::vector<detail::Zeitfolgesatz>* ziel, std::vector<Tickdatensatz>* merge) {
            if (merge) {
                merge->insert(merge->end(), frei.begin(), frei.end());
                return true;
            }
            *ziel = std::move(saetze);
            return true;
        },
        neu, quellzeit, naht, meldung);
    if (geschrieben && naht)
        for (const auto& z : neu) naht->imDateiGeschrieben(z.satz);
    return geschrieben;
}

}  // namespace

namespace detail {

void MeldeUngueltigeSaetze(const std::string& pfad, const Tickdatensatz& satz, std::size_t anzahl,
                           Meldungsziel& meldung) {
    static std::unordered_set<std::string> gemeldet;  // one entry per file at most
    if (!gemeldet.insert(pfad).second) return;
    char werte[120];
    std::snprintf(werte, sizeof werte, "Zeit %.15g, Kurs %.9g, Volumen %.9g", satz.Zeitpunkt,
                  static_cast<double>(satz.Kurs), static_cast<double>(satz.Volumen));
    meldung.NeueZaehlmeldung((anzahl == 1 ? std::string("Ein Tick") : std::to_string(anzahl) + " Ticks") + " für " +
                             pfad + " mit ungültiger Zeit, ungültigem Kurs oder ungültigem Volumen nicht gespeichert (" +
                             werte + "); weitere werden ohne Meldung verworfen");
}

}  // namespace detail

bool SchreibeTick(const TickZiel& ziel, Meldungsziel& meldung) {
    bool vonHistorie = false;
    bool direkt = false;  // appended here, not handed to a merge or held
    std::vector<detail::Zeitfolgesatz> neu;
    const bool geschrieben = anhaengen(
        ziel.pfad, ziel.kopf, ziel.geprueft, ziel.kopfErneuern, ziel.pruefeKopf,
        [&](std::vector<detail::Zeitfolgesatz>* saetze, std::vector<Tickdatensatz>* merge) {
            if (!ziel.satz) return true;
            detail::Zeitfolgesatz z{ziel.satz()};
            if (!istSchreibbar(z.satz)) {
                detail::MeldeUngueltigeSaetze(ziel.pfad, z.satz, 1, meldung);
                return false;
            }
            // The junction sees a stamp after the source's time as the file
            // will hold it.
            if (!DurchDieNaht(z, ziel.pfad, ziel.naht, ziel.quellzeit, meldung)) {
                vonHistorie = true;  // a back-fill wrote it already
                return false;
            }
            if (merge) {
                merge->push_back(z.satz);
            } else {
                saetze->push_back(z);
                direkt = true;
            }
            return true;
        },
        neu, ziel.quellzeit, ziel.naht, meldung, ziel.abgelehnt);
    if (geschrieben && direkt && ziel.naht)
        for (const auto& z : neu) ziel.naht->imDateiGeschrieben(z.satz);
    return geschrieben || vonHistorie;
}

namespace {

std::vector<detail::Zeitfolgesatz> freigegeben(const std::vector<Nahtstelle::GehaltenerSatz>& frei,
                                               bool ohneNachtrag) {
    std::vector<detail::Zeitfolgesatz> r;
    r.reserve(frei.size());
    for (const auto& g : frei) {
        detail::Zeitfolgesatz z{g.satz};
        z.gehaltenSeit = g.seitMs;
        z.ohneNachtrag = ohneNachtrag;
        r.push_back(z);
    }
    return r;
}

// `live` holds what the junction let go of, written before `saetze`: it came before.
bool schreibeStapel(const TickStapelZiel& ziel, const Tickdatensatz* saetze, std::size_t anzahl,
                    Meldungsziel& meldung, std::vector<detail::Zeitfolgesatz> live) {
    Nahtstelle* halteIn = ziel.haltenBisZumNachtrag && ziel.naht ? ziel.naht : nullptr;
    std::vector<Nahtstelle::GehaltenerSatz> losgelassen;
    bool losgelassenOhneNachtrag = false;
    if (halteIn && halteIn->haeltZurueck()) {
        losgelassen = halteIn->gehalteneFrei(monotonMs(), false, losgelassenOhneNachtrag);
        const auto frei = freigegeben(losgelassen, losgelassenOhneNachtrag);
        live.insert(live.begin(), frei.begin(), frei.end());
    }
    if (anzahl == 0 && live.empty()) return true;
    // Records no reader could take stay out; the file is not touched for
    // none.
    std::vector<Tickdatensatz> schreibbar;
    const Tickdatensatz* ende = saetze + anzahl;
    if (const Tickdatensatz* erster = std::find_if_not(saetze, ende, istSchreibbar); erster != ende) {
        schreibbar.assign(saetze, erster);
        std::copy_if(erster, ende, std::back_inserter(schreibbar), istSchreibbar);
        detail::MeldeUngueltigeSaetze(ziel.pfad, *erster, anzahl - schreibbar.size(), meldung);
        if (schreibbar.empty() && live.empty()) return false;
        saetze = schreibbar.data();
        anzahl = schreibbar.size();
    }
    // A stamp after the source's time is moved before the junction sees it;
    // history's copies of trades a back-fill wrote are in the file already.
    live.reserve(live.size() + anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) {
        detail::Zeitfolgesatz z{saetze[i]};
        if (DurchDieNaht(z, ziel.pfad, ziel.naht, ziel.quellzeit, meldung)) live.push_back(z);
    }
    if (live.empty()) return true;
    bool direkt = false;
    std::vector<detail::Zeitfolgesatz> neu, anIhrerZeit;
    const bool geschrieben = anhaengen(
        ziel.pfad, ziel.kopf, ziel.geprueft, ziel.kopfErneuern, KopfPruefer{},
        [&](std::vector<detail::Zeitfolgesatz>* saetze, std::vector<Tickdatensatz>* merge) {
            if (merge) {
                for (const auto& z : live) merge->push_back(z.satz);
                return true;
            }
            *saetze = std::move(live);
            direkt = true;
            return true;
        },
        neu, ziel.quellzeit, ziel.naht, meldung, nullptr, halteIn, ziel.anIhrerZeitEinfuegen ? &anIhrerZeit : nullptr);
    if (geschrieben && direkt && ziel.naht)
        for (const auto& z : neu) ziel.naht->imDateiGeschrieben(z.satz);
    if (geschrieben && direkt)
        fuegeAnIhrerZeitEin(ziel.pfad, ziel.kopf, ziel.geprueft, ziel.kopfErneuern, ziel.quellzeit, ziel.naht,
                            anIhrerZeit, meldung);
    // The file did not take them: the junction keeps them for the next write
    // (a caller's retry without the junction must not lose them).
    if (!geschrieben && halteIn) halteIn->halteWieder(losgelassen, losgelassenOhneNachtrag);
    return geschrieben;
}

}  // namespace

bool SchreibeTicks(const TickStapelZiel& ziel, const Tickdatensatz* saetze, std::size_t anzahl,
                   Meldungsziel& meldung) {
    return schreibeStapel(ziel, saetze, anzahl, meldung, {});
}

bool GibGehalteneFrei(const TickStapelZiel& ziel, Meldungsziel& meldung) {
    if (!ziel.haltenBisZumNachtrag || !ziel.naht || !ziel.naht->haeltZurueck()) return true;
    // Where a merge wrote, the copy check decides them against it first.
    bool ok = schreibeStapel(ziel, nullptr, 0, meldung, {});
    if (!ziel.naht->haeltZurueck()) return ok;
    bool ohneNachtrag = false;
    const auto gehalten = ziel.naht->gehalteneFrei(monotonMs(), true, ohneNachtrag);
    std::vector<Tickdatensatz> frei;
    for (const auto& g : gehalten) frei.push_back(g.satz);
    // No merge reached them: they go in at their time, into the gap that holds nothing
    // of its own yet (no stored record is replaced), so the file stays in
    // time order; the next back-fill's span replaces them with history's
    // records of the gap, as it does any stored record there.
    static const Zeitspanne keine{0, 0};
    MergeZiel m;
    m.pfad = ziel.pfad;
    m.kopf = ziel.kopf;
    m.geprueft = ziel.geprueft;
    m.spannen = std::span<const Zeitspanne>(&keine, 1);
    m.stempel = [](Tickdateikopf&, double) {};  // no back-fill: the header keeps its time
    m.endeDesSchreibers = true;
    // The source sent them lately, so each is read next to its time now: in
    // the repeated autumn hour they go into the pass they were sent in.
    if (ziel.quellzeit.bekannt())
        for (const auto& s : frei) {
            const std::int64_t ms = unixMsAusOleNahe(s.Zeitpunkt, ziel.quellzeit.jetztMs);
            if (m.historieAbMs == 0 || ms < m.historieAbMs) m.historieAbMs = ms;
        }
    KeineFortschrittsanzeige anzeige;
    bool misslungen = false;
    if (ArbeiteDatenEin(anzeige, m, frei, meldung, &misslungen) > 0) {
        meldung.NeueZaehlmeldung(
            (frei.size() == 1 ? std::string("Ein Tick") : std::to_string(frei.size()) + " Ticks") + " für " +
            ziel.pfad +
            " an ihrer Zeit eingefügt: die Quelle sandte sie nach dem Zurückstellen ihrer Uhr mit einer Zeit in "
            "der noch offenen Lücke vor dem Abo, und kein Nachtrag schrieb sie");
        return ok;
    }
    // Not merged: written all the same, at the end, and counted.
    return schreibeStapel(ziel, nullptr, 0, meldung, freigegeben(gehalten, true)) && ok;
}

bool BereinigeTickdatei(clDateiIO& datei, const std::string& pfad) {
    // Each step goes on after an error; after one, nothing is cut.
    bool fehler = false;
    auto schritt = [&](auto&& f) {
        try {
            f();
        } catch (const Laufzeitfehler&) {
            fehler = true;
        }
    };

    std::int64_t groesse = 0;
    schritt([&] { groesse = datei.FileSize(); });
    const std::int64_t n = (groesse - KopfLaenge) / SatzLaenge;
    if (n <= 0) return false;

    schritt([&] { datei.SeekAbsolute(groesse - SatzLaenge); });
    bool kuerzen = false;
    bool alleNull = true;
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint8_t satz[SatzLaenge] = {};
        std::size_t gelesen = 0;
        schritt([&] { gelesen = datei.ReadRaw(satz, sizeof satz); });
        if (gelesen < sizeof satz || Tickdatensatz::ausBytes(satz).Zeitpunkt != 0) {
            alleNull = false;
            break;
        }
        kuerzen = true;
        schritt([&] { datei.SeekRelative(-2 * static_cast<std::int32_t>(SatzLaenge)); });
    }
    if (alleNull) schritt([&] { datei.SeekAbsolute(KopfLaenge); });

    if (!kuerzen || fehler) return false;
    schritt([&] { datei.SetzeDateiEnde(); });
    schritt([&] { datei.CloseFile(); });
    schritt([&] { datei.OpenFile(pfad, false); });
    return true;
}

}  // namespace vqx
