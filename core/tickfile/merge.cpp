#include "core/tickfile/merge.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/laufend.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

constexpr std::int64_t BlockSaetze = 1000;
constexpr std::int64_t Blockschritt = BlockSaetze * SatzLaenge;
constexpr int Oeffnungsversuche = 15;
const std::string Praefix = "Fehler beim Einarbeiten von Daten aufgetreten: ";

Tickdatensatz satzBei(clDateiIO& datei, std::int64_t pos) {
    datei.SeekAbsolute(pos);
    std::uint8_t b[SatzLaenge] = {};
    datei.ReadRaw(b, sizeof b);
    return Tickdatensatz::ausBytes(b);
}

// Reads on record by record from the position to `ende`, a block at a time:
// the offset of the first record for which `halt` holds, or -1 at the end.
template <class Halt>
std::int64_t liesWeiter(clDateiIO& datei, std::int64_t ende, Halt halt) {
    std::int64_t pos = datei.GetFilePointer();
    std::vector<std::uint8_t> puffer;
    while (pos + SatzLaenge <= ende) {
        const std::int64_t anzahl = std::min((ende - pos) / SatzLaenge, BlockSaetze);
        puffer.assign(static_cast<std::size_t>(anzahl * SatzLaenge), 0);
        datei.SeekAbsolute(pos);
        const auto gelesen =
            static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
        for (std::int64_t i = 0; i < gelesen; ++i)
            if (halt(Tickdatensatz::ausBytes(puffer.data() + i * SatzLaenge)))
                return pos + i * SatzLaenge;
        if (gelesen < anzahl) break;
        pos += gelesen * SatzLaenge;
    }
    return -1;
}

void fuegeAn(std::vector<std::uint8_t>& puffer, const Tickdatensatz& s) {
    const auto alt = puffer.size();
    puffer.resize(alt + SatzLaenge);
    s.schreibeNach(puffer.data() + alt);
}

}  // namespace

namespace detail {

// Appends records at the end of an empty or well-formed file (an empty one
// gets its header first); on failure the file is cut back to its old length.
void HaengeNachzueglerAn(clDateiIO& datei, const KopfBauer& kopfBauer,
                         const std::vector<Tickdatensatz>& saetze) {
    const std::int64_t groesse = datei.FileSize();
    if (groesse != 0 && !istWohlgeformt(groesse)) return;
    std::vector<std::uint8_t> puffer;
    if (groesse == 0) {
        Tickdateikopf kopf;
        if (kopfBauer) kopfBauer(kopf);
        const auto b = kopf.alsBytes();
        puffer.assign(b.begin(), b.end());
    }
    for (const auto& s : saetze) fuegeAn(puffer, s);
    datei.SeekAbsolute(groesse);
    try {
        datei.WriteRaw(puffer.data(), puffer.size());
    } catch (const Laufzeitfehler&) {
        (void)::ftruncate(datei.FileHandle(), groesse);
        throw;
    }
}

}  // namespace detail

std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, const MergeZiel& ziel,
                             std::span<const Tickdatensatz> neu, Meldungsziel& meldung) {
    if (neu.empty()) return 0;
    // When the volume filter lets no new record through, the merge would
    // only remove the recorded ticks between the first and the last new time
    // (bid/ask bars carry no volume): the file stays as it is.
    if (ziel.volumenFilter &&
        std::none_of(neu.begin(), neu.end(), [](const Tickdatensatz& s) { return s.Volumen > 0; }))
        return 0;
    bool ohneMerker = false;
    bool& geprueft = ziel.geprueft ? *ziel.geprueft : ohneMerker;
    const double erster = neu.front().Zeitpunkt;
    const double letzter = neu.back().Zeitpunkt;

    clDateiIO datei;
    std::optional<detail::MergeAnmeldung> anmeldung;
    detail::Rueckrolljournal journal;

    auto einarbeiten = [&]() -> std::int32_t {
        StelleTickdateiWiederHer(ziel.pfad);
        for (int versuch = 1;; ++versuch) {
            try {
                datei.OpenFile(ziel.pfad, false);
                break;
            } catch (const Laufzeitfehler&) {
                if (versuch >= Oeffnungsversuche) throw;
                ereignisse().warteBis([] { return false; }, std::chrono::milliseconds(500));
            }
        }
        const Dateistand stand = datei.Zustand();
        if (detail::findeLaufende(stand.schluessel))  // a merge of this file is under way
            throw Laufzeitfehler(dateiio_fehler::SchonOffen,
                                 "The file '" + ziel.pfad + "' is already open.", DateiIOQuelle);
        anmeldung.emplace(stand.schluessel);
        // Ticks held after an earlier merge could not be undone: the restore
        // above has run, so they go in with this merge's late ticks.
        if (detail::findeZurueckgehaltene(ziel.pfad) && !dateiExistiert(Journalpfad(ziel.pfad)))
            anmeldung->nachzuegler() = detail::nimmZurueckgehaltene(ziel.pfad);

        std::int64_t groesse = stand.groesse;
        Tickdateikopf kopf;
        std::vector<std::uint8_t> kopfRoh;  // the header as found, for the journal
        if (groesse == 0) {
            if (ziel.kopf) ziel.kopf(kopf);
        } else if (groesse < KopfLaenge) {
            return 0;
        } else {
            kopfRoh.resize(KopfLaenge);
            datei.SeekAbsolute(0);
            datei.ReadRaw(kopfRoh.data(), kopfRoh.size());
            kopf = Tickdateikopf::ausBytes(kopfRoh.data());
        }
        datei.SeekAbsolute(KopfLaenge);
        anzeige.setzeWert(0);
        if (!kopf.hatKennung()) return 0;
        if (groesse != 0 && !istWohlgeformt(groesse)) {
            // The block search would read across record borders; whoever
            // left the partial record may still want it.
            meldung.NeueStatusMeldung(Praefix + "Die Datei '" + ziel.pfad +
                                          "' endet mit einem unvollständigen Datensatz und "
                                          "bleibt unverändert.",
                                      true);
            return 0;
        }

        std::int64_t einfuegen = KopfLaenge;
        std::int64_t rest = 0;  // records at the end that may be kept
        if (groesse > KopfLaenge) {
            if (!geprueft) {
                if (BereinigeTickdatei(datei, ziel.pfad)) {
                    groesse = datei.FileSize();
                    datei.SeekAbsolute(KopfLaenge);
                }
                geprueft = true;
            }
            // The kept tail: back a block at a time while the block start is
            // later than the last new record, then forward to the first later
            // one. No tolerance on the comparison: a block start a few
            // milliseconds after the last new record would hide the later
            // records just before it, and they would be cut.
            std::int64_t p = groesse;
            for (;;) {
                rest += BlockSaetze;
                p -= Blockschritt;
                if (p < KopfLaenge) {
                    rest = (groesse - KopfLaenge) / SatzLaenge;
                    datei.SeekAbsolute(KopfLaenge);
                    break;
                }
                if (!(satzBei(datei, p).Zeitpunkt > letzter)) break;
            }
            if (liesWeiter(datei, groesse, [&](const Tickdatensatz& s) {
                    if (s.Zeitpunkt > letzter) return true;
                    --rest;
                    return false;
                }) < 0)
                rest = 0;
            // The insert position: the first record not earlier than the first new one.
            p = groesse;
            for (;;) {
                p -= Blockschritt;
                if (p < KopfLaenge) {
                    datei.SeekAbsolute(KopfLaenge);
                    break;
                }
                if (!(satzBei(datei, p).Zeitpunkt >= erster)) break;
            }
            const std::int64_t bei =
                liesWeiter(datei, groesse, [&](const Tickdatensatz& s) { return s.Zeitpunkt >= erster; });
            einfuegen = bei >= 0 ? bei : groesse;
            if (ziel.toleranzErsterSatz > 0 && einfuegen > KopfLaenge &&
                satzBei(datei, KopfLaenge).Zeitpunkt >= erster - ziel.toleranzErsterSatz)
                einfuegen = KopfLaenge;
        }

        // Everything from here to the end is rewritten: save it first.
        const std::int64_t restAb = groesse - rest * SatzLaenge;
        const std::int64_t start = groesse == 0 ? 0 : std::min(einfuegen, restAb);
        std::vector<std::uint8_t> alt(static_cast<std::size_t>(groesse - start));
        if (!alt.empty()) {
            datei.SeekAbsolute(start);
            if (datei.ReadRaw(alt.data(), alt.size()) != alt.size())
                throw Laufzeitfehler(dateiio_fehler::Schreibfehler, "Read Error.", DateiIOQuelle);
        }
        std::vector<Tickdatensatz> hinten;
        for (std::int64_t k = 0; k < rest; ++k) {
            const auto s = Tickdatensatz::ausBytes(alt.data() + (restAb - start) + k * SatzLaenge);
            if (s.Zeitpunkt > letzter) hinten.push_back(s);
        }
        journal.anlegen(ziel.pfad, groesse, start, std::move(kopfRoh), std::move(alt));

        std::int64_t pos = einfuegen;
        if (groesse == 0) {
            const auto b = kopf.alsBytes();
            datei.SeekAbsolute(0);
            datei.WriteRaw(b.data(), b.size());
        }

        ereignisse().einmal();
        anzeige.setzeAbbruchAktiv(false);
        anzeige.setzeMaximum(static_cast<float>(neu.size()));

        std::vector<std::uint8_t> puffer;
        puffer.reserve(static_cast<std::size_t>(Blockschritt));
        auto schreibePuffer = [&] {
            if (puffer.empty()) return;
            datei.SeekAbsolute(pos);
            datei.WriteRaw(puffer.data(), puffer.size());
            pos += static_cast<std::int64_t>(puffer.size());
            puffer.clear();
        };
        std::int32_t gezaehlt = 0;
        for (std::size_t i = 1; i <= neu.size(); ++i) {
            const auto& s = neu[i - 1];
            if (!ziel.volumenFilter || s.Volumen > 0) {
                fuegeAn(puffer, s);
                ++gezaehlt;
            }
            if (i % BlockSaetze == 0) {
                schreibePuffer();
                anzeige.setzeWert(static_cast<float>(i));
                ereignisse().einmal();
            }
        }
        schreibePuffer();

        // The kept tail, with the ticks that came during the merge, by time.
        std::vector<Tickdatensatz> spaet = anmeldung->nachzuegler();
        std::stable_sort(spaet.begin(), spaet.end(), [](const auto& a, const auto& b) {
            return a.Zeitpunkt < b.Zeitpunkt;
        });
        std::vector<Tickdatensatz> ende;
        std::merge(hinten.begin(), hinten.end(), spaet.begin(), spaet.end(),
                   std::back_inserter(ende),
                   [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
        for (const auto& s : ende) fuegeAn(puffer, s);
        schreibePuffer();

        if (pos < datei.FileSize()) {
            datei.SeekAbsolute(pos);
            datei.SetzeDateiEnde();
        }
        setzePflegestempel(kopf, oleJetzt());
        const auto b = kopf.alsBytes();
        datei.SeekAbsolute(0);
        datei.WriteRaw(b.data(), b.size());
        datei.Flush();
        journal.entfernen();
        anmeldung->nachzuegler().clear();
        return gezaehlt;
    };

    std::int32_t ergebnis = 0;
    try {
        ergebnis = einarbeiten();
    } catch (const Laufzeitfehler& e) {
        meldung.NeueStatusMeldung(Praefix + e.beschreibung(), true);
        ergebnis = 0;
        if (journal.angelegt()) {
            try {
                if (!datei.IsOpen()) datei.OpenFile(ziel.pfad, false);
                journal.zurueckspielen(datei.FileHandle());
                journal.entfernen();
            } catch (const Laufzeitfehler& f) {
                // The journal stays; the writer's next check restores the file.
                geprueft = false;
                meldung.NeueStatusMeldung(Praefix + f.beschreibung(), true);
            }
        }
    }
    // Ticks that came during a merge that was not completed. While its
    // journal waits for a restore they are held, not dropped.
    if (anmeldung && !anmeldung->nachzuegler().empty() && journal.angelegt()) {
        const auto anzahl = anmeldung->nachzuegler().size();
        detail::halteZurueck(ziel.pfad, std::move(anmeldung->nachzuegler()));
        anmeldung->nachzuegler().clear();
        meldung.NeueStatusMeldung(std::to_string(anzahl) + " Ticks für " + ziel.pfad +
                                      " werden geschrieben, sobald die Datei wiederhergestellt ist.",
                                  false);
    }
    if (anmeldung && !anmeldung->nachzuegler().empty() && !journal.angelegt()) {
        try {
            if (!datei.IsOpen()) datei.OpenFile(ziel.pfad, false);
            detail::HaengeNachzueglerAn(datei, ziel.kopf, anmeldung->nachzuegler());
        } catch (const Laufzeitfehler& e) {
            meldung.NeueStatusMeldung(Praefix + e.beschreibung(), true);
        }
    }
    anzeige.setzeAbbruchAktiv(true);
    if (datei.IsOpen()) datei.CloseFile();
    return ergebnis;
}

}  // namespace vqx
