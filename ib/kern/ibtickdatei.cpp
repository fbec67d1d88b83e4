#include "ib/kern/ibtickdatei.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/journal.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/schreibmeldungen.h"
#include "ib/kern/ibbavolumen.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibprotokoll.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"
#include "platform/deutsch.h"

namespace vqx::IBModul {

void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& t, std::int32_t k) {
    // The name text is the file name without its extension, so the header
    // always names the file it stands in.
    std::string n = ErmittleDateiname(t, k);
    if (k != kursart::Basisname && n.size() >= 4) n.resize(n.size() - 4);
    const char* feed = k <= -100 ? "Datenfeed Interactive Brokers Markttiefe"
                                 : "Datenfeed Interactive Brokers";
    setzeFeld(kopf.Kennung, Dateikennung);
    kopf.MitVolumen = -1;
    setzeFeld(kopf.Titelname, n);
    setzeFeld(kopf.Kurzname, n);
    setzeFeld(kopf.Beschreibung, std::string(feed) + "\r\n" + n);
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname, n);
    setzeFeld(kopf.Langkurzname, n);
    SetzeKontraktfelder(kopf, static_cast<std::int16_t>(k), t);
}

void SetzeKontraktfelder(Tickdateikopf& kopf, std::int16_t k, const clTitelobjekt& t) {
    setzeFeld(kopf.Quelle, "IB");
    std::string kontrakt = t.Symbol + ";" + t.Typ + ";" + t.Laufzeit + ";" +
                           zahlText(t.Basispreis) + ";" + t.Ausübungsrecht + ";" + ";" +
                           t.Börsenplatz + ";" + ";" + t.Währung + ";" + t.Multiplikator + ";" +
                           (t.IstLokalesSymbol ? "1" : "0");
    setzeFeld(kopf.Kontrakt, kontrakt);
    static constexpr Kursartname namen[] = {{kursart::Bezahlt, "Bezahlt"},
                                            {kursart::Brief, "Brief"},
                                            {kursart::Geld, "Geld"},
                                            {kursart::BAVolumen, "BAVolume"},
                                            {kursart::Position, "Position"}};
    setzeKursartName(kopf, namen, k);
}

namespace {
// The status log of rec_ib as the tick-file library's sink.
struct Statusziel final : Meldungsziel {
    void NeueStatusMeldung(const std::string& text, bool fett) override {
        IBModul::NeueStatusMeldung(text, fett);
    }
    void NeueZaehlmeldung(const std::string& text) override { IBModul::NeueZaehlmeldung(text); }
};
}  // namespace

void SchreibeTick(clTitelobjekt& t, std::int32_t k, float kurs, float volumen, bool konto) {
    const bool kontoOrdner = konto && Optionen.KontenDatenSpeicherOrdner.size() >= 2;
    std::string ordner = kontoOrdner ? Optionen.KontenDatenSpeicherOrdner : ErmittleTitelordner(t);
    TickZiel ziel;
    ziel.pfad = ordner + ErmittleDateiname(t, k);
    ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
    ziel.geprueft = t.KonsistenzFlag(k);
    Tickdatensatz satz;
    ziel.satz = [&t, k, kurs, volumen, &satz] {
        satz.Zeitpunkt = oleJetzt() + t.ZeitKorrektur;
        satz.Kurs = kurs;
        satz.Volumen = k == kursart::BAVolumen ? ErmittleBAVolumen(t) : volumen;
        return satz;
    };
    Nahtstelle* const naht = !kontoOrdner && t.AboLaeuft() ? t.Naht(k) : nullptr;
    ziel.naht = naht;
    // Held, so a tick whose folder vanished is tried once more before
    // anything is said; the last line tells how the tick went.
    GehalteneMeldungen meldung;
    std::size_t versuch = 0;  // where the last try's lines begin
    bool geschrieben = vqx::SchreibeTick(ziel, meldung);
    // The junction's count of a trade kept that may stand twice is no failure:
    // the record went in.
    const auto behalten = [&] {
        return IstNahtMeldung(ziel.pfad, meldung.letzte(versuch)) &&
               meldung.letzte(versuch).find(" nicht geschrieben: ") == std::string::npos;
    };
    if (!meldung.letzte().empty() && !behalten() && !kontoOrdner && !ordnerExistiert(ordner)) {
        // The catalogue folder was removed while we ran: create it, try again.
        VergissTitelordner(ordner);
        ziel.pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
        // The junction has taken this tick already: a second look would count
        // it as delivered twice and move its check of the stream on by one.
        ziel.naht = nullptr;
        meldung.nochmalVersuchen();
        versuch = meldung.anzahl();
        geschrieben = vqx::SchreibeTick(ziel, meldung);
    }
    if (geschrieben && (meldung.letzte(versuch).empty() || behalten()) && naht) {
        t.MerkeLiveStempel(k, satz.Zeitpunkt);
        if (k == kursart::Bezahlt) t.MerkeLiveHandel(satz);
    }
    Statusziel status;
    meldung.weiterAn(status);
}

std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, clTitelobjekt& t,
                             std::span<const Tickdatensatz> neu, std::int32_t k,
                             std::span<const Zeitspanne> spannen, bool* gescheitert, std::int64_t historieAbMs,
                             std::int32_t stromVersatzVon, std::int32_t stromVersatzBis,
                             std::span<const Tickdatensatz> inTwsSekunden, bool stromBleibt,
                             std::int64_t geplantBeiSaetzen) {
    if (gescheitert) *gescheitert = false;
    if (neu.empty()) return 0;
    MergeZiel ziel;
    ziel.pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
    ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
    ziel.geprueft = t.KonsistenzFlag(k);
    ziel.volumenFilter = k == kursart::Bezahlt ? Optionen.IBBezahlt : Optionen.IBAndere;
    ziel.spannen = spannen;
    ziel.historieAbMs = historieAbMs;
    if (t.AboLaeuft()) {
        // History is cut already, by what the stream brought: no cut by stamps.
        ziel.naht = t.Naht(k);
        ziel.ganzeAntwort = ziel.naht != nullptr;
        ziel.spannenWieGegeben = true;
        ziel.stromVersatzVon = stromVersatzVon;
        ziel.stromVersatzBis = stromVersatzBis;
        ziel.inQuellSekunden = inTwsSekunden;
        ziel.stromBleibt = stromBleibt && ziel.naht != nullptr;
        ziel.suchendeSaetze = geplantBeiSaetzen;
    }
    Statusziel status;
    return vqx::ArbeiteDatenEin(anzeige, ziel, neu, status, gescheitert);
}

Uhrbuch* UhrbuchDerDatei(clTitelobjekt& t, std::int32_t k) {
    Uhrbuch* buch = t.Uhrbuecher(k);
    std::string* gelesen = t.UhrbuchGelesenAus(k);
    if (!buch || !gelesen) return nullptr;
    const std::string name = ErmittleDateiname(t, k);
    const std::string pfad = ErmittleTitelordner(t) + name;
    if (*gelesen != pfad) {
        *gelesen = pfad;
        GelesenesUhrbuch g = LeseUhrbuch(pfad);
        *buch = std::move(g.buch);
        if (g.unbrauchbar)
            NeueStatusMeldung("Datenpflege " + name +
                                  ": die Angaben, welche gespeicherten Kurse in der Zeit der TWS stehen (" + name +
                                  ".vqxuhrbuch), sind beschädigt oder gehören zu einer anderen Datei und werden nicht "
                                  "verwendet",
                              false);
    }
    return buch;
}

void SichereUhrbuch(clTitelobjekt& t, std::int32_t k, const Uhrbuch& stand) {
    const std::string* gelesen = t.UhrbuchGelesenAus(k);
    if (!gelesen || gelesen->empty()) return;
    std::string fehler;
    if (!SchreibeUhrbuch(*gelesen, stand, &fehler))
        NeueStatusMeldung("Datenpflege " + ErmittleDateiname(t, k) +
                              ": die Angaben, welche gespeicherten Kurse in der Zeit der TWS stehen, konnten nicht "
                              "gesichert werden (" + fehler + ")",
                          false);
}

std::optional<Tickdatensatz> LetzterLiveHandel(clTitelobjekt& t) {
    const std::string pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, kursart::Bezahlt);
    if (!dateiExistiert(pfad)) return std::nullopt;
    // A merge killed part way left the file half rewritten: its journal puts
    // the old file back before its end means anything (the next write would
    // do so only after this look).
    if (dateiExistiert(Journalpfad(pfad))) StelleTickdateiWiederHer(pfad);
    constexpr std::int64_t Hoechstens = 256;
    std::vector<Tickdatensatz> r;
    try {
        clDateiIO datei;
        datei.OpenFile(pfad, true);
        const std::int64_t anzahl = (datei.FileSize() - KopfLaenge) / SatzLaenge;
        const std::int64_t n = std::clamp<std::int64_t>(anzahl, 0, Hoechstens);
        std::vector<std::uint8_t> puffer(static_cast<std::size_t>(n * SatzLaenge));
        datei.SeekAbsolute(KopfLaenge + (anzahl - n) * SatzLaenge);
        const auto gelesen = static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
        for (std::int64_t j = 0; j < gelesen; ++j) r.push_back(Tickdatensatz::ausBytes(puffer.data() + j * SatzLaenge));
    } catch (const Laufzeitfehler&) {
        return std::nullopt;
    }
    // History a back-fill merged stands in the TWS's seconds, after the live
    // trades where the TWS's clock is ahead.
    const Uhrbuch* buch = UhrbuchDerDatei(t, kursart::Bezahlt);
    const std::vector<bool> inTws = buch ? buch->inTwsSekunden(r) : std::vector<bool>(r.size(), false);
    for (std::size_t i = r.size(); i-- > 0;)
        if (!inTws[i]) return r[i];
    return std::nullopt;
}

std::vector<Tickdatensatz> LeseGespeicherte(clTitelobjekt& t, std::int32_t k, double von, double bis,
                                            std::size_t hoechstens, bool zweiterDurchgang, bool ohneStrom,
                                            std::int64_t* saetze, bool vorDemSprung) {
    std::vector<Tickdatensatz> r;
    const std::string pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
    if (!dateiExistiert(pfad)) return r;
    // As for the last live trade: a file a killed merge left half rewritten
    // is put back first (a quote file may see no write before the seam reads it).
    if (dateiExistiert(Journalpfad(pfad))) StelleTickdateiWiederHer(pfad);
    try {
        clDateiIO datei;
        datei.OpenFile(pfad, true);
        const std::int64_t anzahl = (datei.FileSize() - KopfLaenge) / SatzLaenge;
        if (saetze) *saetze = anzahl;
        const auto satz = [&](std::int64_t i) {
            std::uint8_t b[SatzLaenge] = {};
            datei.SeekAbsolute(KopfLaenge + i * SatzLaenge);
            datei.ReadRaw(b, sizeof b);
            return Tickdatensatz::ausBytes(b);
        };
        // Where the stream's records begin (the file's end: none left out).
        // The first record from `von` is looked for back from there, and the
        // merge looks from there too (`saetze`): looked for from the file's
        // end, it lay among a long stream's records stamped below `von` by a
        // clock set back, and none of the records before them was read.
        std::int64_t vorDemStrom = anzahl;
        if (const Nahtstelle* naht = ohneStrom && t.AboLaeuft() ? t.Naht(k) : nullptr; naht && naht->imDatei() > 0) {
            const std::int64_t ab = anzahl - static_cast<std::int64_t>(naht->imDatei());
            if (ab >= 0 && satz(ab) == naht->ersterImDatei()) vorDemStrom = ab;
        }
        if (saetze) *saetze = vorDemStrom;
        // The first record at or after `ab` (from record `ab0` on) where the
        // stamps before it are in order.
        const auto halbiere = [&](double ab, std::int64_t ab0 = 0) {
            std::int64_t lo = ab0, hi = std::max<std::int64_t>(anzahl, 0);
            while (lo < hi) {
                const std::int64_t mitte = lo + (hi - lo) / 2;
                if (satz(mitte).Zeitpunkt < ab)
                    lo = mitte + 1;
                else
                    hi = mitte;
            }
            return lo;
        };
        // Where this PC's clock was set back while the stream wrote, the
        // stamps step back, and records at or after `von` stand before the
        // step as well as after it: halving lands behind either. The merge
        // rewrites from the first such record it finds back from the end
        // (MergeSuchschrittSaetze records at a time, then forward); read from
        // elsewhere, its spans replaced records the seam's plan never saw
        // (history an earlier back-fill wrote, live trades before the step)
        // and they were lost. So they are looked for as the merge does.
        std::int64_t lo = 0;
        for (std::int64_t p = vorDemStrom - MergeSuchschrittSaetze; p >= 0; p -= MergeSuchschrittSaetze)
            if (satz(p).Zeitpunkt < von) {
                lo = p + 1;
                break;
            }
        {
            constexpr std::int64_t Block = 1024;
            std::vector<std::uint8_t> puffer;
            while (lo < anzahl) {
                const std::int64_t n = std::min(Block, anzahl - lo);
                puffer.assign(static_cast<std::size_t>(n * SatzLaenge), 0);
                datei.SeekAbsolute(KopfLaenge + lo * SatzLaenge);
                const auto gelesen = static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
                std::int64_t j = 0;
                while (j < gelesen && Tickdatensatz::ausBytes(puffer.data() + j * SatzLaenge).Zeitpunkt < von) ++j;
                lo += j;
                if (j < gelesen || gelesen < n) break;
            }
        }
        // This PC's clock set back before the stream by more than the records
        // since stand: the stretch the search lands in holds none from `von`,
        // the records from it stand in one before (looked for back over the
        // stamps below `von`, within an hour).
        if (vorDemSprung && lo >= vorDemStrom && vorDemStrom < anzahl) {
            constexpr double Stunde = 3600.0 / 86400.0;
            std::int64_t q = vorDemStrom - 1;
            for (; q >= 0; --q) {
                const double z = satz(q).Zeitpunkt;
                if (!(z < von) || z < von - Stunde) break;
            }
            if (q >= 0 && !(satz(q).Zeitpunkt < von)) {
                while (q > 0 && !(satz(q - 1).Zeitpunkt < von)) --q;
                lo = q;
            }
        }
        // In the hour the clocks go back the stamps step back where its
        // second pass begins: halving may land there, behind the first pass's
        // records from `von`. Those come first in the file (the earlier
        // reading, as a gap's start is read), so the records from an hour
        // before on are looked through in order, one pass and the other at most.
        if (const std::int64_t wiederholt = wiederholteSekunden(von); wiederholt > 0) {
            constexpr std::int64_t Block = 1024;
            std::vector<std::uint8_t> puffer;
            for (std::int64_t i = halbiere(von - static_cast<double>(wiederholt) / 86400.0); i < lo; i += Block) {
                const std::int64_t n = std::min(Block, lo - i);
                puffer.assign(static_cast<std::size_t>(n * SatzLaenge), 0);
                datei.SeekAbsolute(KopfLaenge + i * SatzLaenge);
                const auto gelesen =
                    static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
                std::int64_t j = 0;
                while (j < gelesen && Tickdatensatz::ausBytes(puffer.data() + j * SatzLaenge).Zeitpunkt < von) ++j;
                if (j < gelesen) {
                    lo = i + j;
                    break;
                }
                if (gelesen < n) break;
            }
            // The second pass begins where the stamps step back (by more than
            // the few seconds of two clocks in one file), within the hour
            // after `von` (looked through once, in order); past that hour
            // without a step back the file holds one pass only.
            if (zweiterDurchgang) {
                constexpr double Schritt = 60.0 / 86400.0;
                const double stundeEnde = von + static_cast<double>(wiederholt) / 86400.0;
                double vorher = -HUGE_VAL;
                for (std::int64_t i = lo, weiter = 1; weiter && i < anzahl; i += Block) {
                    const std::int64_t n = std::min(Block, anzahl - i);
                    puffer.assign(static_cast<std::size_t>(n * SatzLaenge), 0);
                    datei.SeekAbsolute(KopfLaenge + i * SatzLaenge);
                    const auto gelesen =
                        static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
                    for (std::int64_t j = 0; j < gelesen && weiter; ++j) {
                        const double z = Tickdatensatz::ausBytes(puffer.data() + j * SatzLaenge).Zeitpunkt;
                        if (z < vorher - Schritt) {
                            // In order from here: halve for `von` behind the step.
                            lo = halbiere(von, i + j);
                            weiter = 0;
                        } else if (!(z < stundeEnde)) {
                            weiter = 0;
                        }
                        vorher = z;
                    }
                    if (gelesen < n) break;
                }
            }
        }
        // History a back-fill merged while a stream ran stands in the TWS's
        // seconds among the stream's records, sorted by stamp: with the TWS
        // ahead, its last bars stamped past `bis` stand before the stream's
        // later records below it. The read passes over the bars the book
        // holds; ended at the first of them, the stream's records after them
        // went unseen, and a span over them replaced trades history lacks.
        const Uhrbuch* buch = UhrbuchDerDatei(t, k);
        std::vector<Tickdatensatz> historieDahinter;
        constexpr std::int64_t Block = 1024;
        std::vector<std::uint8_t> puffer;
        for (std::int64_t i = lo; i < vorDemStrom && r.size() < hoechstens; i += Block) {
            const std::int64_t n = std::min(Block, vorDemStrom - i);
            puffer.assign(static_cast<std::size_t>(n * SatzLaenge), 0);
            datei.SeekAbsolute(KopfLaenge + i * SatzLaenge);
            const auto gelesen = static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
            // (the book's verdicts for this block's records past `bis`, at once)
            std::vector<bool> imBuch;
            std::size_t naechster = historieDahinter.size();
            if (buch && !buch->leer()) {
                for (std::int64_t j = 0; j < gelesen; ++j)
                    if (const Tickdatensatz s = Tickdatensatz::ausBytes(puffer.data() + j * SatzLaenge);
                        !(s.Zeitpunkt < bis))
                        historieDahinter.push_back(s);
                if (historieDahinter.size() > naechster) imBuch = buch->inTwsSekunden(historieDahinter);
            }
            for (std::int64_t j = 0; j < gelesen && r.size() < hoechstens; ++j) {
                const Tickdatensatz s = Tickdatensatz::ausBytes(puffer.data() + j * SatzLaenge);
                if (!(s.Zeitpunkt < bis)) {
                    if (naechster >= imBuch.size() || !imBuch[naechster]) return r;
                    ++naechster;
                    continue;
                }
                r.push_back(s);
            }
            if (gelesen < n) break;
        }
    } catch (const Laufzeitfehler&) {
        r.clear();
    }
    return r;
}

}  // namespace vqx::IBModul
