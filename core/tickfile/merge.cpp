#include "core/tickfile/merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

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
// Records read back from the journal or gathered for a write at a time.
constexpr std::size_t Puffersaetze = 65536;
constexpr std::size_t Pufferbytes = Puffersaetze * SatzLaenge;
constexpr int Oeffnungsversuche = 15;
constexpr int Durchgaenge = 4;
constexpr int Neustarts = 3;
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

// The spans in time order, overlapping ones joined; without any, the one from
// the first new record to the last. None reaches the live stream's moment.
std::vector<Zeitspanne> ordneSpannen(std::span<const Zeitspanne> gegeben, double erster,
                                     double letzter, double liveAb) {
    const double grenze = liveAb > 0
                              ? std::nextafter(liveAb - NahtstellenToleranz, -HUGE_VAL)
                              : HUGE_VAL;
    std::vector<Zeitspanne> v;
    const auto nimm = [&](Zeitspanne z) {
        z.bis = std::min(z.bis, grenze);
        if (z.von <= z.bis) v.push_back(z);  // also leaves out NaN
    };
    for (const auto& z : gegeben) nimm(z);
    if (gegeben.empty()) nimm({erster, letzter});
    // None left: one that replaces nothing (its end before its start).
    if (v.empty()) return {{erster, std::min(letzter, grenze)}};
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.von < b.von; });
    std::vector<Zeitspanne> r{v.front()};
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i].von <= r.back().bis)
            r.back().bis = std::max(r.back().bis, v[i].bis);
        else
            r.push_back(v[i]);
    }
    return r;
}

// By time; a time that is no number comes first, so the order stays strict.
bool frueher(const Tickdatensatz& a, const Tickdatensatz& b) {
    if (std::isnan(a.Zeitpunkt)) return !std::isnan(b.Zeitpunkt);
    return a.Zeitpunkt < b.Zeitpunkt;
}

bool inSpanne(const std::vector<Zeitspanne>& spannen, double t) {
    auto it = std::upper_bound(spannen.begin(), spannen.end(), t,
                               [](double x, const Zeitspanne& z) { return x < z.von; });
    return it != spannen.begin() && t <= std::prev(it)->bis;
}

// The stored records from the insert position on, read back from the journal
// a block at a time (the file itself is overwritten meanwhile).
class Gespeicherte {
  public:
    Gespeicherte(const detail::Rueckrolljournal& journal, std::int64_t ab, std::int64_t ende)
        : journal_(journal), anfang_(ab), pos_(ab), ende_(ende) {}

    void vonVorn() {
        pos_ = anfang_;
        n_ = i_ = 0;
    }

    bool hat() {
        if (i_ < n_) return true;
        if (pos_ + SatzLaenge > ende_) return false;
        n_ = static_cast<std::size_t>(std::min<std::int64_t>(
            (ende_ - pos_) / SatzLaenge, static_cast<std::int64_t>(Puffersaetze)));
        puffer_.resize(n_ * SatzLaenge);
        journal_.lese(pos_, puffer_.data(), puffer_.size());
        pos_ += static_cast<std::int64_t>(puffer_.size());
        i_ = 0;
        return n_ > 0;
    }
    Tickdatensatz vorne() const {
        return Tickdatensatz::ausBytes(puffer_.data() + i_ * SatzLaenge);
    }
    void weiter() { ++i_; }

  private:
    const detail::Rueckrolljournal& journal_;
    std::int64_t anfang_;
    std::int64_t pos_;
    std::int64_t ende_;
    std::vector<std::uint8_t> puffer_;
    std::size_t n_ = 0;
    std::size_t i_ = 0;
};

// The file's folder (a catalogue's) may have gone while the program ran;
// the program remembers the folders it made and would not make it again
// before the merge opens the file. One level, as a catalogue folder is made.
void legeOrdnerAn(const std::string& pfad) {
    const auto ende = pfad.rfind('/');
    if (ende == std::string::npos || ende == 0) return;
    const std::string ordner = pfad.substr(0, ende);
    if (!ordnerExistiert(ordner)) ::mkdir(ordner.c_str(), 0755);  // a failure shows at the open
}

std::string beschreibung(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& f) {
        return Fehlertext(f);
    } catch (...) {
        return "Unbekannter Fehler.";
    }
}

}  // namespace

namespace detail {

// Appends records at the end of an empty or well-formed file (an empty one
// gets its header first); on failure the file is cut back to its old length.
bool HaengeNachzueglerAn(clDateiIO& datei, const KopfBauer& kopfBauer,
                         const std::vector<Tickdatensatz>& saetze) {
    const std::int64_t groesse = datei.FileSize();
    if (groesse != 0 && !istWohlgeformt(groesse)) return false;
    try {
        std::vector<std::uint8_t> puffer;
        if (groesse == 0) {
            Tickdateikopf kopf;
            if (kopfBauer) kopfBauer(kopf);
            const auto b = kopf.alsBytes();
            puffer.assign(b.begin(), b.end());
        }
        for (const auto& s : saetze) fuegeAn(puffer, s);
        datei.SeekAbsolute(groesse);
        datei.WriteRaw(puffer.data(), puffer.size());
    } catch (...) {
        (void)::ftruncate(datei.FileHandle(), groesse);
        throw;
    }
    return true;
}

}  // namespace detail

std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, const MergeZiel& ziel,
                             std::span<const Tickdatensatz> neu, Meldungsziel& meldung,
                             bool* misslungen) {
    if (misslungen) *misslungen = false;
    // Every failure is said in bold, with the prefix, and told to the caller.
    const auto sageFehler = [&](const std::string& text) {
        if (misslungen) *misslungen = true;
        meldung.NeueStatusMeldung(Praefix + text, true);
    };
    if (neu.empty()) return 0;
    std::vector<Tickdatensatz> eigene;  // the new records when they are not `neu` as given
    // Records no reader could take stay out, said once per file and run.
    if (auto erster = std::find_if_not(neu.begin(), neu.end(), istSchreibbar); erster != neu.end()) {
        eigene.assign(neu.begin(), erster);
        std::copy_if(erster, neu.end(), std::back_inserter(eigene), istSchreibbar);
        detail::MeldeUngueltigeSaetze(ziel.pfad, *erster, neu.size() - eigene.size(), meldung);
        if (eigene.empty()) return 0;
        neu = eigene;
    }
    // A source may hand over records out of time order (a history whose
    // stamps step back); merged as they stand they would leave the file out
    // of order, with stored records kept inside the span. They go in sorted
    // by time, records of one moment in the order given.
    if (!std::is_sorted(neu.begin(), neu.end(), frueher)) {
        if (eigene.empty()) eigene.assign(neu.begin(), neu.end());
        std::stable_sort(eigene.begin(), eigene.end(), frueher);
        neu = eigene;
    }
    // What lies from the junction on is the live stream's. Of the junction's
    // own stamp history says which stored records an earlier stream left
    // there (`historieDerNaht`); with nothing of history before the junction
    // only those are looked at (`nurNaht`).
    double liveAb = 0;
    std::vector<Tickdatensatz> historieDerNaht;
    bool nurNaht = false;
    if (ziel.naht && !ziel.ganzeAntwort) {
        liveAb = ziel.naht->liveAb();
        if (liveAb > 0) {
            if (ziel.naht->liveBegonnen())
                for (const auto& s : neu)
                    if (ziel.naht->inDerNaht(s) && historieDerNaht.size() < Nahtstelle::HoechsteLiveSaetze)
                        historieDerNaht.push_back(s);
            auto davor = ziel.naht->historieVorDerNaht(neu);
            if (davor.empty()) {
                if (historieDerNaht.empty()) return 0;
                nurNaht = true;
            }
            if (davor.size() != neu.size()) {
                eigene = std::move(davor);
                neu = eigene;
            }
        }
    }
    // When the volume filter lets no new record through, the merge would
    // only remove the recorded ticks between the first and the last new time
    // (bid/ask bars carry no volume): the file stays as it is.
    if (!nurNaht && ziel.volumenFilter &&
        std::none_of(neu.begin(), neu.end(), [](const Tickdatensatz& s) { return s.Volumen > 0; }))
        return 0;
    bool ohneMerker = false;
    bool& geprueft = ziel.geprueft ? *ziel.geprueft : ohneMerker;

    clDateiIO datei;
    std::optional<detail::MergeAnmeldung> anmeldung;
    detail::Rueckrolljournal journal;

    // The records of the answer's last stamp (the user's back-fill of a
    // subscribed title), at most as many as a comparison keeps.
    std::vector<Tickdatensatz> antwortende;
    if (ziel.naht && ziel.ganzeAntwort) {
        for (auto it = neu.rbegin(); it != neu.rend() && antwortende.size() < Historienvergleich::HoechsteSaetze &&
                                     ziel.naht->gleicherStempel(it->Zeitpunkt, neu.back().Zeitpunkt);
             ++it)
            if (!ziel.volumenFilter || it->Volumen > 0) antwortende.push_back(*it);
    }
    // The late ticks taken into the rewrite, and history's copies among them:
    // given back when the merge does not complete.
    std::vector<Tickdatensatz> spaet, kopien;
    Historienvergleich vergleich =
        ziel.naht ? ziel.naht->vergleichFuer(neu, ziel.volumenFilter) : Historienvergleich{};

    int neustarts = 0;  // begun again below a late tick
    double neuerBeginn = HUGE_VAL;
    // Nothing before the first new record or the first span moves, nor before
    // `tiefer`; nullopt: a late tick came for a place before the rewritten
    // part, so it is undone and begun again below it.
    auto einarbeiten = [&](double tiefer) -> std::optional<std::int32_t> {
        // Without new records a span that replaces nothing, from the start
        // of the junction's stamp.
        const double erster = nurNaht ? ziel.naht->anfangDerNaht() : neu.front().Zeitpunkt;
        const std::vector<Zeitspanne> spannen =
            nurNaht ? std::vector<Zeitspanne>{{erster, std::nextafter(erster, -HUGE_VAL)}}
                    : ordneSpannen(ziel.spannen, neu.front().Zeitpunkt, neu.back().Zeitpunkt, liveAb);
        const double untergrenze = std::min({erster, spannen.front().von, tiefer});

        StelleTickdateiWiederHer(ziel.pfad);
        legeOrdnerAn(ziel.pfad);
        if (datei.IsOpen()) datei.CloseFile();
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
        if (!anmeldung) {
            if (detail::findeLaufende(stand.schluessel))  // a merge of this file is under way
                throw Laufzeitfehler(dateiio_fehler::SchonOffen,
                                     "The file '" + ziel.pfad + "' is already open.", DateiIOQuelle);
            anmeldung.emplace(stand.schluessel, ziel.pfad);
            // Ticks held after an earlier merge could not be undone: the
            // restore above has run, so they go in with this merge's late ticks.
            if (detail::findeZurueckgehaltene(ziel.pfad) && !dateiExistiert(Journalpfad(ziel.pfad)))
                anmeldung->nachzuegler() = detail::nimmZurueckgehaltene(ziel.pfad);
        }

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
            sageFehler("Die Datei '" + ziel.pfad +
                       "' endet mit einem unvollständigen Datensatz und bleibt unverändert.");
            return 0;
        }

        // Stored records before the lower bound that the tolerance puts
        // under the new block go with the ones it replaces.
        bool vorneVerwerfen = false;
        std::int64_t einfuegen = KopfLaenge;
        if (groesse > KopfLaenge) {
            if (!geprueft) {
                if (BereinigeTickdatei(datei, ziel.pfad)) {
                    groesse = datei.FileSize();
                    datei.SeekAbsolute(KopfLaenge);
                }
                geprueft = true;
            }
            // The insert position: the first record not earlier than the
            // lower bound, found back from the end a block at a time, then
            // forward record by record.
            std::int64_t p = groesse;
            for (;;) {
                p -= Blockschritt;
                if (p < KopfLaenge) {
                    datei.SeekAbsolute(KopfLaenge);
                    break;
                }
                if (!(satzBei(datei, p).Zeitpunkt >= untergrenze)) break;
            }
            const std::int64_t bei = liesWeiter(
                datei, groesse, [&](const Tickdatensatz& s) { return s.Zeitpunkt >= untergrenze; });
            einfuegen = bei >= 0 ? bei : groesse;
            if (ziel.toleranzErsterSatz > 0 && einfuegen > KopfLaenge &&
                satzBei(datei, KopfLaenge).Zeitpunkt >= untergrenze - ziel.toleranzErsterSatz) {
                einfuegen = KopfLaenge;
                vorneVerwerfen = true;
            }
        }
        // Of the junction's own stamp the records the stream wrote stay, and
        // of the others those history does not bring.
        const bool nahtPruefen = ziel.naht && !ziel.ganzeAntwort && ziel.naht->liveBegonnen();
        if (nurNaht) {
            // Nothing new goes in: the file is rewritten only when a stored
            // record of the junction's stamp goes.
            auto probe = ziel.naht->gespeicherteDerNaht(historieDerNaht);
            bool geht = false;
            datei.SeekAbsolute(einfuegen);
            liesWeiter(datei, groesse, [&](const Tickdatensatz& s) {
                if (!ziel.naht->inDerNaht(s)) return true;
                geht = !probe.bleibt(s);
                return geht;
            });
            if (!geht) return 0;
        }
        Nahtstelle::GespeicherteDerNaht gespeicherteDerNaht;
        // The user's back-fill of a subscribed title: of the answer's last
        // stamp the stream may have brought trades the answer did not have
        // yet (made after the source answered); they stay, the others are
        // history's.
        const bool endePruefen = ziel.naht && ziel.ganzeAntwort;
        std::vector<bool> endeVergeben;
        const auto imAntwortende = [&](const Tickdatensatz& s) {
            return endePruefen && ziel.naht->gleicherStempel(s.Zeitpunkt, neu.back().Zeitpunkt);
        };
        const auto vonDerAntwort = [&](const Tickdatensatz& s) {
            for (std::size_t i = 0; i < antwortende.size(); ++i)
                if (!endeVergeben[i] && ziel.naht->gleicherHandel(antwortende[i], s)) {
                    endeVergeben[i] = true;
                    return true;
                }
            return false;
        };
        const auto behalten = [&](const Tickdatensatz& s) {
            if (nahtPruefen && ziel.naht->inDerNaht(s)) return gespeicherteDerNaht.bleibt(s);
            if (imAntwortende(s)) return !vonDerAntwort(s);
            return !inSpanne(spannen, s.Zeitpunkt) &&
                   !(vorneVerwerfen && s.Zeitpunkt < untergrenze);
        };

        // Everything from here to the end is rewritten: save it first. The
        // records that stay are read back from the journal as they are
        // written again.
        const std::int64_t start = groesse == 0 ? 0 : einfuegen;
        journal.anlegen(ziel.pfad, groesse, start, std::move(kopfRoh), datei.FileHandle());
        Gespeicherte alt(journal, start, groesse);

        std::int64_t pos = einfuegen;
        if (groesse == 0) {
            const auto b = kopf.alsBytes();
            datei.SeekAbsolute(0);
            datei.WriteRaw(b.data(), b.size());
        }

        std::vector<std::uint8_t> puffer;
        puffer.reserve(Pufferbytes + SatzLaenge);
        auto schreibePuffer = [&] {
            if (puffer.empty()) return;
            datei.SeekAbsolute(pos);
            datei.WriteRaw(puffer.data(), puffer.size());
            pos += static_cast<std::int64_t>(puffer.size());
            puffer.clear();
        };
        double zuletzt = -HUGE_VAL;  // the stamp written last in this pass
        auto gib = [&](const Tickdatensatz& s) {
            fuegeAn(puffer, s);
            zuletzt = s.Zeitpunkt;
            if (puffer.size() >= Pufferbytes) schreibePuffer();
        };

        // The ticks that came during the merge join the merged records by
        // time (after records of their moment). One stamped before what this
        // pass wrote already makes it start over; history's copies stay out.
        std::size_t j = 0;  // the next late tick of this pass
        bool ausserReihe = false;
        auto nimmSpaete = [&] {
            for (const auto& t : anmeldung->nachzuegler()) {
                if (vergleich.istKopie(t)) {
                    kopien.push_back(t);
                    continue;
                }
                const auto it = std::upper_bound(spaet.begin(), spaet.end(), t, frueher);
                if (it < spaet.begin() + static_cast<std::ptrdiff_t>(j)) ++j;
                if (t.Zeitpunkt < zuletzt) ausserReihe = true;
                spaet.insert(it, t);
            }
            anmeldung->nachzuegler().clear();
        };
        // Stored records before stored ones of one moment, late ticks after.
        auto altZuerst = [&] { return j >= spaet.size() || !(spaet[j].Zeitpunkt < alt.vorne().Zeitpunkt); };

        std::int32_t gezaehlt = 0;
        auto durchgang = [&](bool mitEreignissen) {
            alt.vonVorn();
            if (nahtPruefen) gespeicherteDerNaht = ziel.naht->gespeicherteDerNaht(historieDerNaht);
            endeVergeben.assign(antwortende.size(), false);
            pos = einfuegen;
            puffer.clear();
            zuletzt = -HUGE_VAL;
            j = 0;
            ausserReihe = false;
            gezaehlt = 0;
            anzeige.setzeAbbruchAktiv(false);
            anzeige.setzeMaximum(static_cast<float>(neu.size()));
            if (mitEreignissen) ereignisse().einmal();
            nimmSpaete();
            // The new records, with the stored ones outside the spans and the
            // late ticks that fall between them.
            for (std::size_t i = 1; i <= neu.size(); ++i) {
                const auto& s = neu[i - 1];
                for (;;) {
                    const bool a = alt.hat() && alt.vorne().Zeitpunkt < s.Zeitpunkt;
                    const bool p = j < spaet.size() && spaet[j].Zeitpunkt < s.Zeitpunkt;
                    if (a && (!p || altZuerst())) {
                        if (behalten(alt.vorne())) gib(alt.vorne());
                        alt.weiter();
                    } else if (p) {
                        gib(spaet[j++]);
                    } else {
                        break;
                    }
                }
                if (!ziel.volumenFilter || s.Volumen > 0) {
                    gib(s);
                    ++gezaehlt;
                }
                if (i % BlockSaetze == 0) {
                    schreibePuffer();
                    anzeige.setzeWert(static_cast<float>(i));
                    if (mitEreignissen) {
                        ereignisse().einmal();
                        nimmSpaete();
                    }
                }
            }
            // The kept rest, with what came at the last turn or through the
            // progress view.
            nimmSpaete();
            for (;;) {
                if (alt.hat() && altZuerst()) {
                    if (behalten(alt.vorne())) gib(alt.vorne());
                    alt.weiter();
                } else if (j < spaet.size()) {
                    gib(spaet[j++]);
                } else {
                    break;
                }
            }
            schreibePuffer();
        };
        // Late ticks out of order are rare (a clock stepped back during the
        // merge); the last pass lets no events run, so it takes them all.
        for (int n = 1; n <= Durchgaenge; ++n) {
            durchgang(n < Durchgaenge);
            if (!ausserReihe) break;
        }
        // A late tick that belongs before the rewritten part (a clock stepped
        // back): the file as it was, and the rewrite again from below it.
        if (!spaet.empty() && einfuegen > KopfLaenge && neustarts < Neustarts &&
            spaet.front().Zeitpunkt < satzBei(datei, einfuegen - SatzLaenge).Zeitpunkt) {
            journal.zurueckspielen(datei.FileHandle());
            journal.entfernen();
            ++neustarts;
            neuerBeginn = spaet.front().Zeitpunkt;
            return std::nullopt;
        }

        if (pos < datei.FileSize()) {
            datei.SeekAbsolute(pos);
            datei.SetzeDateiEnde();
        }
        if (ziel.stempel)
            ziel.stempel(kopf, oleJetzt());
        else
            setzePflegestempel(kopf, oleJetzt());
        const auto b = kopf.alsBytes();
        datei.SeekAbsolute(0);
        datei.WriteRaw(b.data(), b.size());
        datei.Flush();
        journal.entfernen();
        // Nothing runs after the last pass's pickup; whatever came all the
        // same is appended below, not dropped.
        spaet.clear();
        if (ziel.naht) ziel.naht->uebernimm(std::move(vergleich));
        if (!kopien.empty()) {
            meldung.NeueStatusMeldung(AusgelasseneKopien(ziel.pfad, kopien.size()), false);
            kopien.clear();
        }
        return gezaehlt;
    };

    std::int32_t ergebnis = 0;
    try {
        for (;;) {
            if (const auto r = einarbeiten(neuerBeginn)) {
                ergebnis = *r;
                break;
            }
        }
    } catch (...) {
        // Not only file errors: memory or a length gone wrong after the
        // journal exists must not leave the undo to the next open.
        sageFehler(beschreibung(std::current_exception()));
        ergebnis = 0;
        if (journal.angelegt()) {
            try {
                if (!datei.IsOpen()) datei.OpenFile(ziel.pfad, false);
                journal.zurueckspielen(datei.FileHandle());
                journal.entfernen();
            } catch (...) {
                // The journal stays; the writer's next check restores the file.
                geprueft = false;
                sageFehler(beschreibung(std::current_exception()));
            }
        }
    }
    // The late ticks it took go back, copies too: history is not in the file.
    if (anmeldung && (!spaet.empty() || !kopien.empty())) {
        spaet.insert(spaet.end(), kopien.begin(), kopien.end());
        std::stable_sort(spaet.begin(), spaet.end(), frueher);
        auto& n = anmeldung->nachzuegler();
        n.insert(n.begin(), spaet.begin(), spaet.end());
    }
    // Ticks that came during a merge that was not completed. While its
    // journal waits for a restore they are held, not dropped; so are ticks
    // that cannot be appended now (the writer's next tick tries again).
    if (anmeldung && !anmeldung->nachzuegler().empty()) {
        const auto anzahl = anmeldung->nachzuegler().size();
        bool geschrieben = false;
        if (!journal.angelegt()) {
            try {
                if (!datei.IsOpen()) datei.OpenFile(ziel.pfad, false);
                geschrieben =
                    detail::HaengeNachzueglerAn(datei, ziel.kopf, anmeldung->nachzuegler());
            } catch (...) {
                sageFehler(beschreibung(std::current_exception()));
            }
        }
        if (geschrieben) {
            anmeldung->nachzuegler().clear();
        } else {
            detail::halteZurueck(ziel.pfad, std::move(anmeldung->nachzuegler()));
            anmeldung->nachzuegler().clear();
            meldung.NeueStatusMeldung(
                std::to_string(anzahl) + " Ticks für " + ziel.pfad +
                    (journal.angelegt()
                         ? " werden geschrieben, sobald die Datei wiederhergestellt ist."
                         : " werden mit dem nächsten Tick der Datei geschrieben."),
                false);
        }
    }
    anzeige.setzeAbbruchAktiv(true);
    if (datei.IsOpen()) schritt([&] { datei.CloseFile(); });
    return ergebnis;
}

}  // namespace vqx
