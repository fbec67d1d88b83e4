#include "core/tickfile/merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/faltlesung.h"
#include "core/tickfile/laufend.h"
#include "core/tickfile/zeitfolge.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

constexpr std::int64_t BlockSaetze = MergeSuchschrittSaetze;
constexpr std::int64_t Blockschritt = BlockSaetze * SatzLaenge;
// Records read back from the journal or gathered for a write at a time.
constexpr std::size_t Puffersaetze = 65536;
constexpr std::size_t Pufferbytes = Puffersaetze * SatzLaenge;
constexpr int Oeffnungsversuche = 15;
constexpr int Durchgaenge = 4;
constexpr int Neustarts = 3;
const std::string Praefix = "Fehler beim Einarbeiten von Daten aufgetreten: ";

Tickdatensatz satzRoh(clDateiIO& datei, std::int64_t pos) {
    datei.SeekAbsolute(pos);
    std::uint8_t b[SatzLaenge] = {};
    datei.ReadRaw(b, sizeof b);
    return Tickdatensatz::ausBytes(b);
}

// Reads on record by record from the position to `ende`, a block at a time:
// the offset of the first record for which `halt(offset, record)` holds, or
// -1 at the end.
template <class Halt>
std::int64_t liesRoh(clDateiIO& datei, std::int64_t ende, Halt halt) {
    std::int64_t pos = datei.GetFilePointer();
    std::vector<std::uint8_t> puffer;
    while (pos + SatzLaenge <= ende) {
        const std::int64_t anzahl = std::min((ende - pos) / SatzLaenge, BlockSaetze);
        puffer.assign(static_cast<std::size_t>(anzahl * SatzLaenge), 0);
        datei.SeekAbsolute(pos);
        const auto gelesen =
            static_cast<std::int64_t>(datei.ReadRaw(puffer.data(), puffer.size())) / SatzLaenge;
        for (std::int64_t i = 0; i < gelesen; ++i)
            if (halt(pos + i * SatzLaenge, Tickdatensatz::ausBytes(puffer.data() + i * SatzLaenge)))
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
// the first new record to the last.
std::vector<Zeitspanne> ordneSpannen(std::span<const Zeitspanne> gegeben, double erster,
                                     double letzter) {
    std::vector<Zeitspanne> v;
    const auto nimm = [&](Zeitspanne z) {
        if (z.von <= z.bis) v.push_back(z);  // also leaves out NaN
    };
    for (const auto& z : gegeben) nimm(z);
    if (gegeben.empty()) nimm({erster, letzter});
    if (v.empty()) return {{erster, letzter}};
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

// The index of the span that holds `t`, or -1.
std::ptrdiff_t spanneVon(const std::vector<Zeitspanne>& spannen, double t) {
    auto it = std::upper_bound(spannen.begin(), spannen.end(), t,
                               [](double x, const Zeitspanne& z) { return x < z.von; });
    if (it == spannen.begin() || !(t <= std::prev(it)->bis)) return -1;
    return std::prev(it) - spannen.begin();
}


// The stored records from the insert position on, read back from the journal
// a block at a time (the file itself is overwritten meanwhile), as keys.
class Gespeicherte {
  public:
    Gespeicherte(const detail::Rueckrolljournal& journal, std::int64_t ab, std::int64_t ende, const Faltlesung& lesung)
        : journal_(journal), lesung_(lesung), anfang_(ab), pos_(ab), ende_(ende) {}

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
        return lesung_.gespeichert(versatz(), Tickdatensatz::ausBytes(puffer_.data() + i_ * SatzLaenge));
    }
    void weiter() { ++i_; }
    // The file offset of the front record.
    std::int64_t versatz() const {
        return pos_ - static_cast<std::int64_t>((n_ - i_) * SatzLaenge);
    }

  private:
    const detail::Rueckrolljournal& journal_;
    const Faltlesung& lesung_;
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
    // Where history meets the hour the clocks go back, the merge orders,
    // places and deletes by keys that run as the instants do: history's in
    // the order given, the file's in its order (faltlesung.h). Every record
    // is written back with its own stamp.
    std::vector<double> faltstempel;
    for (const auto& z : ziel.spannen) faltstempel.insert(faltstempel.end(), {z.von, z.bis});
    faltstempel.push_back(ziel.historieBis);
    if (ziel.historieAbMs != 0) faltstempel.push_back(oleAusUnixMs(ziel.historieAbMs));
    if (ziel.naht) faltstempel.push_back(ziel.naht->liveAb());
    Faltlesung lesung(neu, faltstempel);
    if (lesung.aktiv()) {
        eigene = lesung.liesNeue(neu, ziel.historieAbMs, ziel.historieGedecktAb, ziel.historieVorAb);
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
    // When the volume filter lets no new record through, the merge would
    // only remove the recorded ticks between the first and the last new time
    // (bid/ask bars carry no volume): the file stays as it is.
    if (ziel.volumenFilter &&
        std::none_of(neu.begin(), neu.end(), [](const Tickdatensatz& s) { return s.Volumen > 0; }))
        return 0;
    // History as the file will hold it: what the stream is aligned with.
    std::vector<Tickdatensatz> gefiltert;
    std::span<const Tickdatensatz> historie = neu;
    if (ziel.naht && ziel.volumenFilter) {
        std::copy_if(neu.begin(), neu.end(), std::back_inserter(gefiltert),
                     [](const Tickdatensatz& s) { return s.Volumen > 0; });
        historie = gefiltert;
    }
    bool ohneMerker = false;
    bool& geprueft = ziel.geprueft ? *ziel.geprueft : ohneMerker;
    // An answer up to the source's "now" reaches what the stream had
    // delivered when it was asked.
    double historieBis = ziel.historieBis > 0 ? lesung.spannenEnde(ziel.historieBis, neu) : 0;
    if (ziel.naht && ziel.anfrage)
        if (const double b = ziel.naht->historieMindestensBis(*ziel.anfrage); b > 0)
            historieBis = std::max(historieBis, lesung.nahe(b));
    std::vector<Zeitspanne> gegebeneSpannen;
    for (const auto& z : ziel.spannen) gegebeneSpannen.push_back(lesung.spanne(z, neu));
    // The ticks that come meanwhile are checked here, not by the writer.
    struct MergeLaeuft {
        Nahtstelle* n;
        explicit MergeLaeuft(Nahtstelle* naht) : n(naht) {
            if (n) n->mergeBeginnt();
        }
        ~MergeLaeuft() {
            if (n) n->mergeEndet();
        }
        MergeLaeuft(const MergeLaeuft&) = delete;
        MergeLaeuft& operator=(const MergeLaeuft&) = delete;
    } mergeLaeuft(ziel.naht);

    clDateiIO datei;
    std::optional<detail::MergeAnmeldung> anmeldung;
    detail::Rueckrolljournal journal;

    Nahtstelle* const naht = ziel.naht;
    const std::int64_t stufeMs = naht ? naht->stufeMs() : 1;
    const auto stufe = [&](double t) { return NahtStufe(t, stufeMs); };
    // The late ticks taken into the rewrite, and history's copies among them;
    // all of them as they came, given back when the merge does not complete
    // (sorted by stamp, a second's copies would go after its other ticks).
    std::vector<Tickdatensatz> spaet, kopien, genommen;
    // The stream's next records checked against history (set up once the
    // stream's records in the file are known), and what the seam did.
    Stromabgleich abgleich;
    bool abgleichBereit = false;
    bool gekuerzt = false;  // history cut where no alignment fits
    std::vector<Tickdatensatz> eigeneGekuerzt;
    std::vector<Tickdatensatz> eigeneGestempelt, eigeneNachgestempelt;
    NahtZaehler zaehler;
    std::size_t spaetUnentschieden = 0;

    int neustarts = 0;  // begun again below a late tick
    double neuerBeginn = HUGE_VAL;
    // Nothing before the first new record or the first span moves, nor before
    // `tiefer`; nullopt: a late tick came for a place before the rewritten
    // part, so it is undone and begun again below it.
    auto einarbeiten = [&](double tiefer) -> std::optional<std::int32_t> {
        std::vector<Zeitspanne> spannen = ordneSpannen(gegebeneSpannen, neu.front().Zeitpunkt, neu.back().Zeitpunkt);
        if (naht && !ziel.spannenWieGegeben) {
            // A span deletes only what its answer can hold: a stored record
            // of a step after history's end is none of history's (an earlier
            // subscription's trades that came after the request, say). Of
            // the end's own step, the stored records history does not hold
            // stay (below).
            const double ende = std::max({historieBis, neu.back().Zeitpunkt, historie.back().Zeitpunkt});
            // (The step's last millisecond: steps are counted in whole ones.)
            const double stufenEnde = static_cast<double>((stufe(ende) + 1) * stufeMs - 1) / 86400000.0;
            std::erase_if(spannen, [&](const Zeitspanne& z) { return z.von > stufenEnde; });
            for (auto& z : spannen) z.bis = std::min(z.bis, stufenEnde);
            if (spannen.empty()) spannen = ordneSpannen({}, neu.front().Zeitpunkt, neu.back().Zeitpunkt);
        }
        double untergrenze = std::min({neu.front().Zeitpunkt, spannen.front().von, tiefer});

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
        if (groesse > KopfLaenge && !geprueft) {
            if (BereinigeTickdatei(datei, ziel.pfad)) {
                groesse = datei.FileSize();
                datei.SeekAbsolute(KopfLaenge);
            }
            geprueft = true;
        }
        // The file's records as keys from here on.
        // The live stream's records at the file's end, known by their first.
        std::int64_t stromRoh = groesse;
        if (naht && naht->imDatei() > 0 && groesse > KopfLaenge) {
            const std::int64_t ab = groesse - static_cast<std::int64_t>(naht->imDatei()) * SatzLaenge;
            if (ab >= KopfLaenge && satzRoh(datei, ab) == naht->ersterImDatei()) stromRoh = ab;
        }
        std::int64_t endeMs = 0;
        if (ziel.endeDesSchreibers && groesse > KopfLaenge)
            endeMs = detail::ZeitfolgeBekanntesEnde(ziel.pfad, Dateistand{groesse, stand.schluessel, stand.verweise},
                                                    satzRoh(datei, groesse - SatzLaenge).Zeitpunkt);
        lesung.lerneDatei(datei, groesse, neu, stromRoh, ziel.spannenWieGegeben && stromRoh < groesse,
                          {ziel.stromVersatzVon, ziel.stromVersatzBis, ziel.inQuellSekunden}, endeMs);
        datei.SeekAbsolute(KopfLaenge);
        const auto satzBei = [&](clDateiIO& d, std::int64_t pos) { return lesung.gespeichert(pos, satzRoh(d, pos)); };
        const auto liesWeiter = [&](clDateiIO& d, std::int64_t ende, auto halt) {
            return liesRoh(d, ende, [&](std::int64_t pos, const Tickdatensatz& s) { return halt(lesung.gespeichert(pos, s)); });
        };
        // The first record not earlier than `grenze`, found back from the
        // end (or from where the caller's reader looked, suchendeSaetze) a
        // block at a time, then forward record by record.
        const auto ersterAb = [&](double grenze) -> std::int64_t {
            if (groesse <= KopfLaenge) return KopfLaenge;
            std::int64_t p =
                ziel.suchendeSaetze > 0 ? std::min(groesse, KopfLaenge + ziel.suchendeSaetze * SatzLaenge) : groesse;
            for (;;) {
                p -= Blockschritt;
                if (p < KopfLaenge) {
                    datei.SeekAbsolute(KopfLaenge);
                    break;
                }
                if (!(satzBei(datei, p).Zeitpunkt >= grenze)) break;
            }
            const std::int64_t bei =
                liesWeiter(datei, groesse, [&](const Tickdatensatz& s) { return s.Zeitpunkt >= grenze; });
            return bei >= 0 ? bei : groesse;
        };

        // The stream's records at the file's end: where the writer says they
        // begin, or else (the file changed behind its back) from the
        // junction's step on.
        std::int64_t stromAb = groesse;  // none
        if (naht && naht->imDatei() > 0 && groesse > KopfLaenge) {
            const std::int64_t ab = groesse - static_cast<std::int64_t>(naht->imDatei()) * SatzLaenge;
            if (ab >= KopfLaenge && satzBei(datei, ab) == lesung.gespeichert(ab, naht->ersterImDatei()))
                stromAb = ab;
            else if (naht->liveBegonnen())
                stromAb = ersterAb(lesung.nahe(naht->anfangDerNaht()));
        }
        // The last subscription's records just before them (known by their first).
        std::int64_t frueherAb = stromAb;
        if (naht && naht->frueherImDatei() > 0 && stromAb > KopfLaenge && stromAb <= groesse) {
            const std::int64_t ab = stromAb - static_cast<std::int64_t>(naht->frueherImDatei()) * SatzLaenge;
            if (ab >= KopfLaenge && satzBei(datei, ab) == lesung.gespeichert(ab, naht->frueherErster())) frueherAb = ab;
        }
        // History cut at the stream ends before the stream's first record:
        // where the repeated hour leaves a span's end two readings, the one
        // after that record is not taken (the file tells the record's pass).
        // Where the stream's records stay wherever they stand, a span may
        // reach past that record over the stored records before the stream
        // (stamped before this PC's clock was set back), a second past the
        // last of them: nor is its end read after that. Read in the second
        // pass, such a span held none of an ended stream's records of the
        // first, and they stood beside history.
        if (naht && ziel.spannenWieGegeben && lesung.aktiv() && !ziel.spannen.empty() && stromAb < groesse) {
            double stromErster = satzBei(datei, stromAb).Zeitpunkt;
            if (ziel.stromBleibt && stromAb > KopfLaenge)
                stromErster =
                    std::max(stromErster, satzBei(datei, stromAb - SatzLaenge).Zeitpunkt + AufloesungSekunde);
            std::vector<Zeitspanne> gelesen;
            for (const auto& z : ziel.spannen) gelesen.push_back(lesung.spanne(z, neu, stromErster));
            spannen = ordneSpannen(gelesen, neu.front().Zeitpunkt, neu.back().Zeitpunkt);
        }
        // Which of them are aligned with history: all; none for the user's
        // back-fill, whose spans replace what they hold, the stream's records
        // too (of a span's last step those history does not hold stay).
        // The last subscription's records before them go with them as one
        // stream: an answer asked before its renewal and merged after holds
        // them, their stamps moved up behind history's may lie before its
        // span. (Where the new stream begins with the last one's last trade
        // sent again, that record aligns with history's next equal one or
        // stays: history is written whole, so no trade is lost by it.) Only
        // where the two fit history as one: between a lost connection and
        // the next the source's trades reach neither, and records history
        // lacks (odd stamps kept in time order) fit no place; the current
        // stream is then aligned alone and the span replaces the last one's.
        bool frueherMit = !ziel.ganzeAntwort && frueherAb < stromAb;
        std::int64_t abgleichAb = ziel.ganzeAntwort ? groesse : frueherMit ? frueherAb : stromAb;
        // The stream's records (counted from abgleichAb) from `wegAb` to
        // `wegBis` are history's copies.
        std::size_t wegAb = 0, wegBis = 0;
        if (naht) {
            // The stream's records from history's first step on (`vor`
            // before it are none of history's: they stay), as many as can
            // be history's and a bound more: a subscription hours long
            // before an automatic answer is aligned whole.
            std::vector<Tickdatensatz> strom;
            std::size_t vor = 0;
            const std::int64_t ersteStufe = stufe(historie.front().Zeitpunkt);
            const std::size_t hoechstens = historie.size() + Nahtstelle::HoechsteLiveSaetze;
            // An answer whose span begins inside its first step (asked from
            // just after an earlier answer's last trade) holds that step's
            // trades from there on; the file's records of the step before
            // it stay. The stream may hold both, so it is aligned with them
            // and history together: its records delivered before the
            // request lie in one or the other.
            std::vector<Tickdatensatz> mitDavor;
            std::size_t davor = 0;
            Ausrichtung a;
            // The record sent again that goes as a copy: it pairs with none
            // of history's records, the copies around it do (SIZE_MAX: none).
            std::size_t nochmalsIn = SIZE_MAX;
            for (;;) {
                bool nochmalsKopie = false;
                nochmalsIn = SIZE_MAX;
                std::optional<std::size_t> nochmalsMeiste;
                std::size_t nochmalsBei = 0;
                strom.clear();
                vor = 0;
                datei.SeekAbsolute(abgleichAb);
                liesWeiter(datei, groesse, [&](const Tickdatensatz& s) {
                    if (strom.empty() && stufe(s.Zeitpunkt) < ersteStufe) {
                        ++vor;
                        return false;
                    }
                    strom.push_back(s);
                    return strom.size() >= hoechstens;
                });
                const std::size_t sicher =
                    ziel.ganzeAntwort || !ziel.anfrage ? 0
                    : frueherMit                      ? naht->mitFrueheremSicherInDerAntwort(*ziel.anfrage)
                                                      : naht->sicherInDerAntwort(*ziel.anfrage);
                mitDavor.clear();
                davor = 0;
                if (!ziel.ganzeAntwort && !ziel.spannenWieGegeben && !ziel.spannen.empty() && abgleichAb > KopfLaenge) {
                    const double von = spannen.front().von;
                    const double stufenAnfang = static_cast<double>(stufe(von) * stufeMs) / 86400000.0;
                    if (stufe(von) == ersteStufe && von - NahtstellenToleranz > stufenAnfang) {
                        datei.SeekAbsolute(ErsterNichtVor(KopfLaenge, abgleichAb, stufenAnfang - NahtstellenToleranz,
                                                          [&](std::int64_t pos) { return satzBei(datei, pos); }));
                        liesWeiter(datei, abgleichAb, [&](const Tickdatensatz& s) {
                            if (stufe(s.Zeitpunkt) != ersteStufe || !(s.Zeitpunkt < von - NahtstellenToleranz) ||
                                mitDavor.size() >= Nahtstelle::HoechsteLiveSaetze)
                                return true;
                            if (!ziel.volumenFilter || s.Volumen > 0) mitDavor.push_back(s);
                            return false;
                        });
                        davor = mitDavor.size();
                        if (davor > 0) mitDavor.insert(mitDavor.end(), historie.begin(), historie.end());
                    }
                }
                a = RichteAus(davor > 0 ? std::span<const Tickdatensatz>(mitDavor) : historie, historieBis, strom,
                              sicher > vor ? sicher - vor : 0, stufeMs, naht->stromFein());
                // The current stream may begin with the last one's last trade
                // sent again. Where the two fit history with more copies
                // without that record, it is that trade's copy: it goes with
                // the copies around it (their stamps pair with history's
                // from the next record on).
                const std::int64_t p0 = (stromAb - abgleichAb) / SatzLaenge - static_cast<std::int64_t>(vor);
                if (frueherMit && p0 > 0 && p0 < static_cast<std::int64_t>(strom.size()) &&
                    naht->gleicherHandel(strom[static_cast<std::size_t>(p0) - 1], strom[static_cast<std::size_t>(p0)])) {
                    const auto p = static_cast<std::size_t>(p0);
                    std::vector<Tickdatensatz> ohne(strom);
                    ohne.erase(ohne.begin() + p0);
                    const std::size_t sicherOhne = sicher > vor + p ? sicher - vor - 1 : sicher > vor ? sicher - vor : 0;
                    auto b = RichteAus(davor > 0 ? std::span<const Tickdatensatz>(mitDavor) : historie, historieBis, ohne,
                                       sicherOhne, stufeMs, naht->stromFein());
                    // (Where nothing fits with it as a trade of its own, it is
                    // that trade's copy when it follows the copies.)
                    if (b.passt && ((!a.passt && b.vorne + b.kopien >= p) || (b.vorne + b.kopien > p && b.kopien > a.kopien))) {
                        ++b.kopien;
                        a = std::move(b);
                        nochmalsKopie = true;
                        nochmalsIn = p;
                    } else if (b.passt) {
                        // Not decided: read as the trade sent again, the stream's
                        // records up to here (counted without it) may be copies.
                        nochmalsMeiste = b.vorne + b.kopien + b.unentschieden;
                        nochmalsBei = p;
                    }
                }
                if (frueherMit && a.passt) {
                    // Between the two subscriptions the source's trades may
                    // reach neither: the current stream's records are history's
                    // copies only as far as they are aligned alone (the record
                    // sent again at the renewal aside); beyond, they stay, counted.
                    const std::int64_t q0 = (stromAb - abgleichAb) / SatzLaenge - static_cast<std::int64_t>(vor);
                    if (q0 >= 0 && q0 < static_cast<std::int64_t>(strom.size())) {
                        const auto q = static_cast<std::size_t>(q0);
                        const auto allein = RichteAus(davor > 0 ? std::span<const Tickdatensatz>(mitDavor) : historie, historieBis,
                                                      std::span<const Tickdatensatz>(strom).subspan(q),
                                                      ziel.anfrage ? naht->sicherInDerAntwort(*ziel.anfrage) : 0, stufeMs, naht->stromFein());
                        std::size_t erlaubt = q + (allein.passt ? allein.vorne + allein.kopien : 0);
                        if (nochmalsKopie) erlaubt = std::max(erlaubt, q + 1);
                        if (a.vorne + a.kopien > erlaubt) {
                            const std::size_t k = a.vorne + a.kopien - std::max(erlaubt, a.vorne);
                            a.kopien -= k;
                            const std::size_t d = std::min(k, a.gleich);
                            a.historieIndizes.resize(a.gleich - d);
                            a.gleich -= d;
                            a.unentschieden += k;
                        }
                        // Nor does the joint sequence say which of history's
                        // records the current stream's copies are: where equal
                        // trades were lost between the two, it pairs them with
                        // the first of those, and that record's stamp, moved up
                        // to the stream's, carries the lost ones of its step
                        // past where they were (a later answer ending there
                        // then takes them for trades after it). They pair as
                        // they do aligned alone.
                        if (allein.passt && !nochmalsKopie && a.gleich > 0) {
                            const std::size_t paarAb = a.vorne + a.kopien - a.gleich;
                            const std::size_t alleinAb = q + allein.vorne + allein.kopien - allein.gleich;
                            std::size_t t = paarAb < q ? q - paarAb : 0;
                            bool geht = t < a.gleich;
                            for (std::size_t u = t; u < a.gleich && geht; ++u)
                                geht = paarAb + u >= alleinAb && paarAb + u - alleinAb < allein.gleich;
                            if (geht && t > 0)
                                geht = allein.historieIndizes[paarAb + t - alleinAb] > a.historieIndizes[t - 1];
                            for (std::size_t u = t; u < a.gleich && geht; ++u)
                                a.historieIndizes[u] = allein.historieIndizes[paarAb + u - alleinAb];
                        }
                    }
                }
                if (nochmalsMeiste && a.passt) {
                    // The data fit it as a trade of its own and as the last
                    // one's sent again: what either reading may take for
                    // copies beyond those that go stays, counted (the record
                    // itself as the new stream's first where it stays).
                    const std::size_t weg = a.vorne + a.kopien;
                    const std::size_t bis =
                        *nochmalsMeiste >= nochmalsBei ? *nochmalsMeiste + (weg > nochmalsBei ? 1 : 0) : *nochmalsMeiste;
                    if (bis > weg) a.unentschieden = std::max(a.unentschieden, bis - weg);
                }
                if (a.passt || !frueherMit) break;
                frueherMit = false;
                abgleichAb = stromAb;
            }
            const std::span<const Tickdatensatz> abgleichHistorie = davor > 0 ? std::span<const Tickdatensatz>(mitDavor) : historie;
            if (davor > 0) {
                // Pairs with the records before the span: those stay as they are.
                std::size_t weg = 0;
                while (weg < a.historieIndizes.size() && a.historieIndizes[weg] < davor) ++weg;
                a.historieIndizes.erase(a.historieIndizes.begin(), a.historieIndizes.begin() + static_cast<std::ptrdiff_t>(weg));
                for (auto& i : a.historieIndizes) i -= davor;
                a.gleich = a.historieIndizes.size();
                a.historieAb = a.historieAb > davor ? a.historieAb - davor : 0;
            }
            a.vorne += vor;
            // The stream's record `i` counted from abgleichAb.
            const auto stromBei = [&](std::size_t i) -> const Tickdatensatz& { return strom[i - vor]; };
            // The stream delivered past the user's answer already: nothing
            // of it comes again.
            const bool verworfen = ziel.ganzeAntwort && stromAb < groesse && !historie.empty() &&
                                   stufe(satzBei(datei, groesse - SatzLaenge).Zeitpunkt) >
                                       stufe(std::max(historieBis, historie.back().Zeitpunkt));
            wegAb = a.vorne;
            wegBis = a.vorne + a.kopien;
            // A trade both roads hold stands with the later of its two
            // stamps: within the step they share, that is the finer road's
            // (milliseconds where the other has whole seconds); history
            // after it in that step follows it, so the file stays in order.
            if (a.passt && a.gleich > 0 && !ziel.ganzeAntwort) {
                // The stream's last copies, the record sent again aside, in order.
                std::vector<std::size_t> paar;
                for (std::size_t i = wegBis; paar.size() < a.gleich && i-- > wegAb;)
                    if (nochmalsIn == SIZE_MAX || i != nochmalsIn + vor) paar.push_back(i);
                std::reverse(paar.begin(), paar.end());
                bool spaeter = false;
                for (std::size_t i = 0; i < a.gleich && !spaeter; ++i)
                    spaeter = stromBei(paar[i]).Zeitpunkt > historie[a.historieIndizes[i]].Zeitpunkt;
                if (spaeter) {
                    std::vector<Tickdatensatz> v(neu.begin(), neu.end());
                    std::size_t k = 0, q = 0;  // the index in history, the next pair
                    double hoechster = -HUGE_VAL;
                    for (auto& h : v) {
                        if (!ziel.volumenFilter || h.Volumen > 0) {
                            if (q < a.gleich && a.historieIndizes[q] == k)
                                h.Zeitpunkt = std::max(h.Zeitpunkt, stromBei(paar[q++]).Zeitpunkt);
                            ++k;
                        }
                        if (h.Zeitpunkt < hoechster && stufe(h.Zeitpunkt) == stufe(hoechster)) h.Zeitpunkt = hoechster;
                        hoechster = std::max(hoechster, h.Zeitpunkt);
                    }
                    eigeneGestempelt = std::move(v);
                    neu = eigeneGestempelt;
                    if (ziel.spannen.empty())
                        spannen = ordneSpannen({}, neu.front().Zeitpunkt, neu.back().Zeitpunkt);
                }
            }
            if (!a.passt && wegBis < vor + strom.size() && !gekuerzt) {
                // No alignment fits (history that lacks trades, a clock
                // that stepped): the stream keeps what it has from its
                // first record on, history goes in before it. Of that
                // record's step history keeps the trades before its last
                // equal one; without one, all of them, counted.
                gekuerzt = true;
                const auto& s0 = stromBei(wegBis);
                const auto st0 = stufe(s0.Zeitpunkt);
                auto ab = std::partition_point(neu.begin(), neu.end(),
                                               [&](const Tickdatensatz& h) { return stufe(h.Zeitpunkt) < st0; });
                auto bis = ab;
                while (bis != neu.end() && stufe(bis->Zeitpunkt) == st0) ++bis;
                auto schnitt = bis;
                for (auto it = bis; it != ab; --it)
                    if (naht->gleicherHandel(*(it - 1), s0)) {
                        schnitt = it - 1;
                        break;
                    }
                if (schnitt == bis) zaehler.unentschieden += static_cast<std::size_t>(bis - ab);
                eigeneGekuerzt.assign(neu.begin(), schnitt);
                neu = eigeneGekuerzt;
                if (neu.empty()) return 0;
                if (ziel.spannen.empty()) {
                    spannen = ordneSpannen({}, neu.front().Zeitpunkt, neu.back().Zeitpunkt);
                }
            }
            if (!abgleichBereit) {
                // The stream's next ticks are checked against this history
                // where the stream stands in it by what it delivered (the
                // file's end may hold none of that after earlier merges). A
                // check of an earlier merge whose history reaches further
                // goes on (answers may be merged out of the order asked).
                auto geliefert = naht->zuletztGeliefert();
                for (auto& g : geliefert) g = lesung.nahe(g);
                const std::size_t sicherGeliefert = ziel.anfrage ? naht->geliefertSicherInDerAntwort(*ziel.anfrage) : 0;
                Stromabgleich weiter =
                    RichteAus(abgleichHistorie, historieBis, geliefert, sicherGeliefert, stufeMs, naht->stromFein()).weiter;
                if (ziel.historieBis > 0 && naht->stromFein() && historieBis >= historie.back().Zeitpunkt)
                    weiter.endeIstGedeckt();
                if (verworfen) weiter = {};
                std::optional<Stromabgleich> alsSchluessel;
                if (lesung.aktiv()) alsSchluessel = naht->abgleich().umgestempelt([&](double t) { return lesung.nahe(t); });
                const Stromabgleich& frueher = alsSchluessel ? *alsSchluessel : naht->abgleich();
                // (It goes on there also from the millisecond after that end.)
                const bool schliesstAn =
                    !spannen.empty() && (spannen.front().von <= frueher.ende() + NahtstellenToleranz ||
                                         spannen.front().von <= frueher.ende() + AufloesungMillisekunde + NahtstellenToleranz);
                if (frueher.aktiv() && schliesstAn &&
                    stufe(std::max(historieBis, historie.back().Zeitpunkt)) >= stufe(frueher.ende())) {
                    // This history goes on where the earlier one ended (an
                    // answer for what lay after it): the stream still stands
                    // in the earlier one, this one's records after its end follow.
                    abgleich = frueher.verlaengert(historie, std::max(historieBis, historie.back().Zeitpunkt));
                } else {
                    abgleich = frueher.reichtWeiter(weiter) ? frueher : std::move(weiter);
                }
                zaehler.unentschieden += a.unentschieden;
                abgleichBereit = true;
            }
            if (wegBis > wegAb)
                untergrenze = std::min(
                    untergrenze, satzBei(datei, abgleichAb + static_cast<std::int64_t>(wegAb) * SatzLaenge).Zeitpunkt);
        }
        const auto desStroms = [&](std::int64_t versatz) { return versatz >= stromAb; };

        // Stored records before the lower bound that the tolerance puts
        // under the new block go with the ones it replaces.
        bool vorneVerwerfen = false;
        std::int64_t einfuegen = KopfLaenge;
        if (groesse > KopfLaenge) {
            einfuegen = ersterAb(untergrenze);
            // (A first record of an earlier whole second is none of the
            // block's: the tolerance would drop a trade history does not hold.)
            const double ersterGespeichert = satzBei(datei, KopfLaenge).Zeitpunkt;
            if (ziel.toleranzErsterSatz > 0 && einfuegen > KopfLaenge &&
                ersterGespeichert >= untergrenze - ziel.toleranzErsterSatz &&
                NahtStufe(ersterGespeichert, 1000) >= NahtStufe(untergrenze, 1000)) {
                einfuegen = KopfLaenge;
                vorneVerwerfen = true;
            }
            // The stream's records that go are rewritten too.
            if (wegBis > wegAb)
                einfuegen = std::min(einfuegen, abgleichAb + static_cast<std::int64_t>(wegAb) * SatzLaenge);
        }
        // A span ends inside its last step: of the stored records of that
        // step, those history holds go, the others stay. The records come
        // in pieces by where they came from: an earlier run's, or one
        // subscription's stream. A piece whose road began before the step
        // holds the step's first trades, so it is history's first ones in
        // order (where the two differ, the rest stays, counted). A stream that
        // began inside the step joins history somewhere: its first records
        // go where they are history's in every place they fit; where the
        // step's stamps cannot say, they stay and are counted. (The current
        // stream's records are aligned above, but for the user's back-fill,
        // whose spans replace them.)
        std::vector<std::pair<std::int64_t, bool>> endeEntscheid;  // offset, stays
        std::vector<std::int64_t> vorSpanneWeg;  // stored records before the user's span that are its copies
        std::size_t endeUnentschieden = 0;
        // A stored record history replaces in a step where it holds the same
        // trades (an earlier run's, the last subscription's): matched in
        // order to history's equal ones of that step (those between being
        // trades that road missed), each trade keeps the later of its two
        // stamps (the finer road's within the step).
        std::vector<std::pair<std::size_t, double>> neuStempel;  // index in `neu`, stamp
        std::vector<Tickdatensatz> wegImEnde;
        const auto stempleUm = [&](std::int64_t st, const std::vector<Tickdatensatz>& weg) {
            if (weg.empty() || ziel.spannenWieGegeben) return;
            const double anfang = static_cast<double>(st * stufeMs) / 86400000.0 - NahtstellenToleranz;
            const auto ab = std::partition_point(neu.begin(), neu.end(), [&](const Tickdatensatz& h) { return h.Zeitpunkt < anfang; });
            auto bis = ab;
            while (bis != neu.end() && stufe(bis->Zeitpunkt) == st) ++bis;
            // A stored record without an equal one left (a copy stored
            // twice) pairs with none; nor does one stored twice with the
            // same stamp where the step holds more such records than
            // history (a new subscription's stream sending the last trade
            // again), which would lend its stamp to a later trade. Equal
            // trades in one millisecond are trades of their own.
            std::map<std::pair<float, float>, std::ptrdiff_t> mehrGespeichert;
            for (const auto& w : weg) ++mehrGespeichert[{w.Kurs, w.Volumen}];
            for (auto h = ab; h != bis; ++h)
                if (!ziel.volumenFilter || h->Volumen > 0) --mehrGespeichert[{h->Kurs, h->Volumen}];
            auto it = ab;
            const Tickdatensatz* vorige = nullptr;
            for (const auto& w : weg) {
                if (vorige && w.Zeitpunkt == vorige->Zeitpunkt && naht->gleicherHandel(w, *vorige) &&
                    mehrGespeichert[{w.Kurs, w.Volumen}] > 0) {
                    --mehrGespeichert[{w.Kurs, w.Volumen}];
                    continue;
                }
                vorige = &w;
                auto j = it;
                while (j != bis && ((ziel.volumenFilter && !(j->Volumen > 0)) || !naht->gleicherHandel(*j, w))) ++j;
                if (j == bis) continue;
                if (w.Zeitpunkt > j->Zeitpunkt) neuStempel.emplace_back(static_cast<std::size_t>(j - neu.begin()), w.Zeitpunkt);
                it = j + 1;
            }
        };
        if (naht && groesse > KopfLaenge) {
            // The first record of the piece from `von` to `bis` not earlier
            // than `grenze`, by halving: a span's last step may lie anywhere
            // in a long file. Each piece is in time order, the file as a
            // whole need not be (a new subscription's first records may be
            // trades a back-fill wrote before them).
            const auto gesucht = [&](std::int64_t von, std::int64_t bis, double grenze) {
                return ErsterNichtVor(von, bis, grenze, [&](std::int64_t pos) { return satzBei(datei, pos); });
            };
            // 0: no stream known; 1: the last subscription's; 2: this one's.
            const auto herkunft = [&](std::int64_t v) { return v >= stromAb ? 2 : v >= frueherAb ? 1 : 0; };
            const auto begannInDerStufe = [&](int h, std::int64_t st) {
                if (h == 1)
                    return stufe(lesung.nahe(static_cast<double>(naht->frueherBeginnStufe() * stufeMs) / 86400000.0)) == st;
                return h == 2 && naht->liveBegonnen() && stufe(lesung.nahe(naht->anfangDerNaht())) == st;
            };
            // The answer was asked after the stream delivered its records of its first step.
            const bool haeltDenErstenSchritt = ziel.anfrage && ziel.anfrage->abo == naht->anfrageGesendet().abo &&
                                               ziel.anfrage->geliefert >= naht->geliefertImErstenSchritt();
            // The step the stream's records at the file's end begin in (none: past every step).
            const std::int64_t stromStueckStufe =
                stromAb < groesse ? stufe(satzBei(datei, stromAb).Zeitpunkt) : std::numeric_limits<std::int64_t>::max();
            for (std::size_t i = 0; i < spannen.size(); ++i) {
                const std::int64_t st = stufe(spannen[i].bis);
                std::vector<Tickdatensatz> h;
                for (auto it = std::lower_bound(historie.begin(), historie.end(), spannen[i].von,
                                                [](const Tickdatensatz& a, double t) { return a.Zeitpunkt < t; });
                     it != historie.end() && it->Zeitpunkt <= spannen[i].bis &&
                     h.size() < Nahtstelle::HoechsteLiveSaetze;
                     ++it)
                    if (stufe(it->Zeitpunkt) == st) h.push_back(*it);
                // The stored records of that step within the span, by piece.
                std::vector<std::pair<std::int64_t, Tickdatensatz>> gespeichert;
                const double stufenAnfang = static_cast<double>(st * stufeMs) / 86400000.0;
                const std::int64_t grenzen[] = {KopfLaenge, frueherAb, stromAb, groesse};
                for (std::size_t stueck = 0; stueck + 1 < std::size(grenzen); ++stueck) {
                    const std::int64_t bis = grenzen[stueck + 1];
                    if (grenzen[stueck] >= bis) continue;
                    std::int64_t v = gesucht(grenzen[stueck], bis, std::max(spannen[i].von, stufenAnfang) - NahtstellenToleranz);
                    datei.SeekAbsolute(v);
                    liesWeiter(datei, bis, [&](const Tickdatensatz& t) {
                        if (stufe(t.Zeitpunkt) > st || gespeichert.size() >= Nahtstelle::HoechsteLiveSaetze) return true;
                        if (spanneVon(spannen, t.Zeitpunkt) == static_cast<std::ptrdiff_t>(i) && stufe(t.Zeitpunkt) == st)
                            gespeichert.emplace_back(v, t);
                        v += SatzLaenge;
                        return false;
                    });
                }
                std::size_t n = 0;  // history's next record for this step
                bool abweichend = false;
                bool nachDerHistorie = false;  // the records from here on came after history's end
                for (std::size_t k = 0; k < gespeichert.size();) {
                    const int hk = herkunft(gespeichert[k].first);
                    std::size_t e = k;
                    while (e < gespeichert.size() && herkunft(gespeichert[e].first) == hk) ++e;
                    if ((hk == 2 || (hk == 1 && frueherMit)) && !ziel.ganzeAntwort) {
                        k = e;  // aligned above
                        continue;
                    }
                    // Where the last subscription's records lost their place
                    // at the file's end (a later answer was merged between
                    // them and the stream) but its stream began in this step,
                    // records of no known piece may be its first ones: they
                    // need not be the step's first trades.
                    // So may this subscription's, where the user's answer
                    // wrote history after them and its records at the
                    // file's end (if any) begin after this step: an
                    // automatic answer need not hold them, unless it was
                    // asked after the stream delivered them (the user's
                    // holds what the stream delivered before it, and
                    // replaces it).
                    const bool frueherOhneStueck = begannInDerStufe(1, st);
                    const bool dieserOhneStueck =
                        !ziel.ganzeAntwort && !haeltDenErstenSchritt && begannInDerStufe(2, st) && stromStueckStufe > st;
                    const bool ohneStueck = hk == 0 && frueherAb == stromAb && (frueherOhneStueck || dieserOhneStueck);
                    // The stored records from `k` to `bis` in order as the
                    // step's first trades (history's next ones of it).
                    const auto inDerReihe = [&](std::size_t bis) {
                        for (; k < bis; ++k, ++n) {
                            const bool weg = !abweichend && n < h.size() && naht->gleicherHandel(h[n], gespeichert[k].second);
                            if (!weg) {
                                // Past history's records of the step, one equal
                                // to one of them may be its copy (a trade sent
                                // again at a subscription): kept, counted. Not
                                // so where one subscription's stream, begun
                                // before the step, held all of them in order:
                                // it sends nothing again within its run, so
                                // what follows came after history's end.
                                if (!abweichend && n >= h.size() && hk != 0) nachDerHistorie = true;
                                abweichend = true;
                                if (!nachDerHistorie && (n < h.size() || std::any_of(h.begin(), h.end(), [&](const Tickdatensatz& x) {
                                                   return naht->gleicherHandel(x, gespeichert[k].second);
                                               })))
                                    ++endeUnentschieden;
                            }
                            endeEntscheid.emplace_back(gespeichert[k].first, !weg);
                            if (weg) wegImEnde.push_back(gespeichert[k].second);
                        }
                    };
                    const std::size_t stueckAnfang = k;
                    if (ohneStueck) {
                        // That stream's records stand last in the step, no
                        // more than it delivered there: those before them
                        // are the step's first trades (an earlier run's,
                        // history an earlier merge wrote), in order.
                        std::size_t hoechstens = 0;
                        if (frueherOhneStueck) hoechstens += naht->frueherImErstenSchritt();
                        if (dieserOhneStueck) hoechstens += naht->geliefertImErstenSchritt();
                        if (e - k > hoechstens) inDerReihe(e - hoechstens);
                    }
                    if ((hk != 0 && begannInDerStufe(hk, st)) || ohneStueck) {
                        // Every place in history's records of the step
                        // where the piece's first records fit, up to their
                        // end or the piece's (also over the records before
                        // it: a stream begins with the source's last trade
                        // sent again): those fitting everywhere go, those
                        // fitting only somewhere stay, counted.
                        const std::size_t rest = h.size(), laenge = e - k;
                        std::size_t sicher = 0;
                        if (ziel.anfrage && hk != 0)
                            sicher = std::min(laenge, hk == 1 ? naht->frueherSicherInDerAntwort(*ziel.anfrage)
                                                              : naht->sicherInDerAntwort(*ziel.anfrage));
                        // A record stamped finer than the step, before
                        // history's end, was made while history ran. Not so
                        // one with the stamp of the record before it: an
                        // earlier merge moves history's trades after a
                        // stream's record of their step up to its stamp.
                        while (naht->stromFein() && historieBis > 0 && sicher < laenge &&
                               gespeichert[k + sicher].second.Zeitpunkt <= historieBis &&
                               FeinerAlsDieSekunde(gespeichert[k + sicher].second.Zeitpunkt) &&
                               !(k + sicher > stueckAnfang && gespeichert[k + sicher].second.Zeitpunkt ==
                                                                  gespeichert[k + sicher - 1].second.Zeitpunkt))
                            ++sicher;
                        // Placed at history's record j, the piece's first
                        // min(laenge, rest - j) records are copies: the
                        // first place that fits has the most, the last the fewest.
                        const auto passt = [&](std::size_t j) {
                            const std::size_t m = std::min(laenge, rest - j);
                            if (m < sicher) return false;
                            for (std::size_t q = 0; q < m; ++q)
                                if (!naht->gleicherHandel(h[j + q], gespeichert[k + q].second)) return false;
                            return true;
                        };
                        std::size_t wenigste = sicher, meiste = sicher;  // nothing fits: the certain ones go
                        for (std::size_t j = 0; j <= rest; ++j)
                            if (passt(j)) {
                                meiste = std::min(laenge, rest - j);
                                for (std::size_t l = rest + 1; l-- > j;)
                                    if (passt(l)) {
                                        wenigste = std::min(laenge, rest - l);
                                        break;
                                    }
                                break;
                            }
                        endeUnentschieden += meiste - wenigste;
                        for (std::size_t q = 0; k < e; ++k, ++q) {
                            endeEntscheid.emplace_back(gespeichert[k].first, q >= wenigste);
                            if (q < wenigste) wegImEnde.push_back(gespeichert[k].second);
                        }
                        n = h.size();
                        continue;
                    }
                    inDerReihe(e);
                }
                stempleUm(st, wegImEnde);
                wegImEnde.clear();
                // The span's steps before its last: every stored record there
                // goes (the stream's are aligned above, but for the user's
                // back-fill). Only where whole seconds meet finer stamps.
                if (stufeMs > 1 && stufe(spannen[i].von) != st) {
                    for (std::size_t stueck = 0; stueck + 1 < std::size(grenzen); ++stueck) {
                        const std::int64_t bis = stueck == 2 && !ziel.ganzeAntwort ? grenzen[stueck] : grenzen[stueck + 1];
                        if (grenzen[stueck] >= bis) continue;
                        std::int64_t schritt = -1;
                        datei.SeekAbsolute(gesucht(grenzen[stueck], bis, spannen[i].von));
                        liesWeiter(datei, bis, [&](const Tickdatensatz& t) {
                            const std::int64_t sst = stufe(t.Zeitpunkt);
                            if (sst >= st) return true;
                            if (sst != schritt) {
                                stempleUm(schritt, wegImEnde);
                                wegImEnde.clear();
                                schritt = sst;
                            }
                            if (spanneVon(spannen, t.Zeitpunkt) == static_cast<std::ptrdiff_t>(i) &&
                                wegImEnde.size() < Nahtstelle::HoechsteLiveSaetze)
                                wegImEnde.push_back(t);
                            return false;
                        });
                        stempleUm(schritt, wegImEnde);
                        wegImEnde.clear();
                    }
                }
            }
            // The user's span begins inside a step (its start time less a
            // tolerance, history stamping finer): history holds that step's
            // trades from there on, a stored record of the step before the
            // span stands at the step's start whether it came before or
            // after. A piece that goes on past the step holds the step's
            // last trades in order, so its records of the step are history's
            // last ones of it from the end, in order: those go (the span
            // replaces them). That holds of a subscription's piece only: the
            // file's older records may have an outage inside the step. Where
            // the two differ, the piece ends inside the step or it is the
            // older records, one equal to a trade of history's there stays,
            // counted.
            if (ziel.ganzeAntwort && stufeMs > 1 && !ziel.spannenWieGegeben) {
                for (std::size_t i = 0; i < spannen.size(); ++i) {
                    const double von = spannen[i].von;
                    const std::int64_t st = stufe(von);
                    const double stufenAnfang = static_cast<double>(st * stufeMs) / 86400000.0;
                    if (st == stufe(spannen[i].bis) || !(von - NahtstellenToleranz > stufenAnfang) ||
                        spanneVon(spannen, stufenAnfang) >= 0)
                        continue;
                    std::vector<Tickdatensatz> h;
                    for (auto it = std::lower_bound(historie.begin(), historie.end(), stufenAnfang - NahtstellenToleranz,
                                                    [](const Tickdatensatz& a, double t) { return a.Zeitpunkt < t; });
                         it != historie.end() && stufe(it->Zeitpunkt) == st && h.size() < Nahtstelle::HoechsteLiveSaetze; ++it)
                        h.push_back(*it);
                    if (h.empty()) continue;
                    const std::int64_t grenzen[] = {KopfLaenge, frueherAb, stromAb, groesse};
                    for (std::size_t stueck = 0; stueck + 1 < std::size(grenzen); ++stueck) {
                        const std::int64_t bis = grenzen[stueck + 1];
                        if (grenzen[stueck] >= bis) continue;
                        std::vector<std::pair<std::int64_t, Tickdatensatz>> stufeGespeichert;
                        bool weiterDanach = false;
                        std::int64_t v = gesucht(grenzen[stueck], bis, stufenAnfang - NahtstellenToleranz);
                        datei.SeekAbsolute(v);
                        liesWeiter(datei, bis, [&](const Tickdatensatz& t) {
                            if (stufe(t.Zeitpunkt) > st) return weiterDanach = true;
                            if (stufeGespeichert.size() >= Nahtstelle::HoechsteLiveSaetze) return true;
                            if (stufe(t.Zeitpunkt) == st) stufeGespeichert.emplace_back(v, t);
                            v += SatzLaenge;
                            return false;
                        });
                        const auto vorDerSpanne = [&](const Tickdatensatz& t) { return t.Zeitpunkt < von - NahtstellenToleranz; };
                        std::size_t gepaart = 0;  // from the end
                        for (; gepaart < stufeGespeichert.size() && gepaart < h.size(); ++gepaart) {
                            const auto& g = stufeGespeichert[stufeGespeichert.size() - 1 - gepaart].second;
                            // (A stamp finer than the step before the span is
                            // a moment before history's first.)
                            if ((vorDerSpanne(g) && g.Zeitpunkt > stufenAnfang + NahtstellenToleranz) ||
                                !naht->gleicherHandel(g, h[h.size() - 1 - gepaart]))
                                break;
                        }
                        for (std::size_t k = 0; k < stufeGespeichert.size(); ++k) {
                            const Tickdatensatz& g = stufeGespeichert[k].second;
                            if (!vorDerSpanne(g)) continue;
                            if (weiterDanach && stueck > 0 && k + gepaart >= stufeGespeichert.size())
                                vorSpanneWeg.push_back(stufeGespeichert[k].first);
                            else if (std::any_of(h.begin(), h.end(), [&](const Tickdatensatz& x) { return naht->gleicherHandel(x, g); }))
                                ++endeUnentschieden;
                        }
                    }
                }
                std::sort(vorSpanneWeg.begin(), vorSpanneWeg.end());
                if (!vorSpanneWeg.empty()) einfuegen = std::min(einfuegen, vorSpanneWeg.front());
            }
            std::sort(endeEntscheid.begin(), endeEntscheid.end());
            if (!neuStempel.empty()) {
                // History takes them, and its records after them in their
                // step follow them.
                std::vector<Tickdatensatz> v(neu.begin(), neu.end());
                for (const auto& [idx, z] : neuStempel) v[idx].Zeitpunkt = std::max(v[idx].Zeitpunkt, z);
                double hoechster = -HUGE_VAL;
                for (auto& h : v) {
                    if (h.Zeitpunkt < hoechster && stufe(h.Zeitpunkt) == stufe(hoechster)) h.Zeitpunkt = hoechster;
                    hoechster = std::max(hoechster, h.Zeitpunkt);
                }
                eigeneNachgestempelt = std::move(v);
                neu = eigeneNachgestempelt;
                neuStempel.clear();
            }
        }
        // What was decided of the stored record at `versatz` in a span's last
        // step (nothing: it is none of them).
        const auto endeEntschieden = [&](std::int64_t versatz) -> std::optional<bool> {
            const auto it = std::lower_bound(endeEntscheid.begin(), endeEntscheid.end(),
                                             std::pair<std::int64_t, bool>(versatz, false));
            if (it == endeEntscheid.end() || it->first != versatz) return std::nullopt;
            return it->second;
        };
        // A stored record kept in a span's last step came after history's
        // end: in that step it follows history's records.
        // So does one of the last subscription's stream aligned with this one's.
        const auto folgtDerHistorie = [&](std::int64_t versatz) {
            return endeEntschieden(versatz).value_or(false) || (frueherMit && versatz >= abgleichAb && versatz < stromAb);
        };
        const auto behalten = [&](const Tickdatensatz& s, std::int64_t versatz) {
            if ((desStroms(versatz) || frueherMit) && versatz >= abgleichAb) {
                const auto i = (versatz - abgleichAb) / SatzLaenge;
                return i < static_cast<std::int64_t>(wegAb) || i >= static_cast<std::int64_t>(wegBis);
            }
            if (desStroms(versatz) && (!ziel.ganzeAntwort || ziel.stromBleibt)) return true;
            if (vorneVerwerfen && s.Zeitpunkt < untergrenze) return false;
            if (std::binary_search(vorSpanneWeg.begin(), vorSpanneWeg.end(), versatz)) return false;
            const auto sp = spanneVon(spannen, s.Zeitpunkt);
            if (sp < 0) return true;
            if (!naht || stufe(s.Zeitpunkt) != stufe(spannen[static_cast<std::size_t>(sp)].bis)) return false;
            return endeEntschieden(versatz).value_or(true);
        };

        // Everything from here to the end is rewritten: save it first. The
        // records that stay are read back from the journal as they are
        // written again.
        const std::int64_t start = groesse == 0 ? 0 : einfuegen;
        journal.anlegen(ziel.pfad, groesse, start, std::move(kopfRoh), datei.FileHandle());
        Gespeicherte alt(journal, start, groesse, lesung);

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
        // The stream's records that end the file: how many, and the first.
        std::size_t stromAmEnde = 0;
        Tickdatensatz stromErster;
        // The last subscription's records kept just before them: how many, and the first.
        std::size_t frueherAmEnde = 0;
        Tickdatensatz frueherErster;
        auto gib = [&](Tickdatensatz s, bool live, bool folgt = false, bool desFrueheren = false) {
            // Where history of a finer resolution ends inside a live
            // record's step (or a stored one that follows history there),
            // the record follows it within that step.
            if (naht && (live || folgt) && s.Zeitpunkt < zuletzt && stufe(s.Zeitpunkt) == stufe(zuletzt))
                s.Zeitpunkt = zuletzt;
            fuegeAn(puffer, lesung.alsOle(s));
            zuletzt = std::max(zuletzt, s.Zeitpunkt);
            if (!live) {
                if (!desFrueheren)
                    frueherAmEnde = 0;
                else if (stromAmEnde > 0 || frueherAmEnde++ == 0) {
                    frueherAmEnde = 1;
                    frueherErster = s;
                }
                stromAmEnde = 0;
            } else if (stromAmEnde++ == 0) {
                stromErster = s;
            }
            if (puffer.size() >= Pufferbytes) schreibePuffer();
        };
        // A live record goes before a new one of a later step only: the
        // stream continues history, so in a step both have, history's come first.
        const auto liveVor = [&](const Tickdatensatz& l, const Tickdatensatz& s) {
            return naht ? stufe(l.Zeitpunkt) < stufe(s.Zeitpunkt) : l.Zeitpunkt < s.Zeitpunkt;
        };

        // The ticks that came during the merge join the merged records after
        // history. One stamped before what this pass wrote already makes it
        // start over; history's copies stay out.
        std::size_t j = 0;  // the next late tick of this pass
        bool ausserReihe = false;
        auto nimmSpaete = [&] {
            for (const auto& gekommen : anmeldung->nachzuegler()) {
                genommen.push_back(gekommen);
                Tickdatensatz t = lesung.nahe(gekommen);
                if (ziel.stromVersatzVon == 0 && ziel.stromVersatzBis == 0) t.Zeitpunkt = lesung.naheSpaet(gekommen);
                if (abgleich.aktiv()) {
                    const auto urteil = abgleich.pruefe(t);
                    if (urteil == Stromabgleich::Urteil::Kopie) {
                        kopien.push_back(t);
                        continue;
                    }
                    if (urteil == Stromabgleich::Urteil::Unentschieden) ++spaetUnentschieden;
                }
                const auto it = std::upper_bound(spaet.begin(), spaet.end(), t, frueher);
                if (it < spaet.begin() + static_cast<std::ptrdiff_t>(j)) ++j;
                if (t.Zeitpunkt < zuletzt && !(naht && stufe(t.Zeitpunkt) == stufe(zuletzt))) ausserReihe = true;
                spaet.insert(it, t);
            }
            anmeldung->nachzuegler().clear();
        };
        // Where the stream is stamped on arrival (Nahtstelle::
        // stempeltBeiAnkunft), the late ticks came after every stored record
        // of it: none goes before one of them, whatever the stamps say (this
        // PC's clock set back while it ran; placed by stamp, they stood among
        // the earlier clock's records of their second, and the next start
        // took them for records made before the step).
        const bool spaeteNachDemStrom = naht && naht->stempeltBeiAnkunftAn();
        const auto stromFolgtNoch = [&] { return spaeteNachDemStrom && alt.hat() && desStroms(alt.versatz()); };
        // Stored records before stored ones of one moment, late ticks after.
        auto altZuerst = [&] {
            return j >= spaet.size() || stromFolgtNoch() || !(spaet[j].Zeitpunkt < alt.vorne().Zeitpunkt);
        };

        std::int32_t gezaehlt = 0;
        auto durchgang = [&](bool mitEreignissen) {
            alt.vonVorn();
            pos = einfuegen;
            puffer.clear();
            zuletzt = -HUGE_VAL;
            // The stream's records before the rewritten part end the file
            // with those it writes, unless a record of history comes after.
            stromAmEnde = 0;
            frueherAmEnde = 0;
            if (frueherAb < stromAb && frueherAb < einfuegen) {
                frueherAmEnde = static_cast<std::size_t>((std::min(einfuegen, stromAb) - frueherAb) / SatzLaenge);
                frueherErster = satzBei(datei, frueherAb);
            }
            if (stromAb < einfuegen) {
                stromAmEnde = static_cast<std::size_t>((einfuegen - stromAb) / SatzLaenge);
                stromErster = satzBei(datei, stromAb);
            }
            j = 0;
            ausserReihe = false;
            gezaehlt = 0;
            anzeige.setzeAbbruchAktiv(false);
            anzeige.setzeMaximum(static_cast<float>(neu.size()));
            if (mitEreignissen) ereignisse().einmal();
            nimmSpaete();
            const auto gibAlt = [&] {
                const std::int64_t v = alt.versatz();
                if (behalten(alt.vorne(), v))
                    gib(alt.vorne(), desStroms(v), folgtDerHistorie(v), v >= frueherAb && v < stromAb);
                alt.weiter();
            };
            // The new records, with the stored ones outside the spans and the
            // late ticks that fall between them.
            for (std::size_t i = 1; i <= neu.size(); ++i) {
                const auto& s = neu[i - 1];
                for (;;) {
                    const bool a = alt.hat() && (desStroms(alt.versatz()) || folgtDerHistorie(alt.versatz())
                                                     ? liveVor(alt.vorne(), s)
                                                                          : alt.vorne().Zeitpunkt < s.Zeitpunkt);
                    const bool p = j < spaet.size() && liveVor(spaet[j], s) && !stromFolgtNoch();
                    if (a && (!p || altZuerst())) {
                        gibAlt();
                    } else if (p) {
                        gib(spaet[j++], true);
                    } else {
                        break;
                    }
                }
                if (!ziel.volumenFilter || s.Volumen > 0) {
                    gib(s, false);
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
                    gibAlt();
                } else if (j < spaet.size()) {
                    gib(spaet[j++], true);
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
            spaet.front().Zeitpunkt < satzBei(datei, einfuegen - SatzLaenge).Zeitpunkt &&
            !(naht && stufe(spaet.front().Zeitpunkt) == stufe(satzBei(datei, einfuegen - SatzLaenge).Zeitpunkt))) {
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
        if (!ziel.endeDesSchreibers) {
            // How far history reached, as an instant (a key before a second
            // pass reads back in the first).
            const double bisSchluessel =
                std::max(spannen.empty() ? neu.back().Zeitpunkt : spannen.back().bis, neu.back().Zeitpunkt);
            const double bis = lesung.alsOle(bisSchluessel);
            detail::ZeitfolgeNachtragGeschrieben(
                ziel.pfad, unixMsAusOle(bis, bis != bisSchluessel ? Faltung::Frueher : Faltung::Spaeter));
        }
        // The writer reads the file's end as the instant the merge placed it
        // at: read alone, a second pass's end just ahead of the source's time
        // would name the first pass (zeitfolge.h).
        if (zuletzt > -HUGE_VAL) {
            const double letzter = lesung.alsOle(zuletzt);
            if (letzter != zuletzt)  // before an hour's second pass
                detail::ZeitfolgeEnde(ziel.pfad, datei.Zustand(), letzter, unixMsAusOle(letzter, Faltung::Frueher));
            else if (lesung.aktiv() || wiederholteSekunden(letzter) == 0)
                detail::ZeitfolgeEnde(ziel.pfad, datei.Zustand(), letzter, unixMsAusOle(letzter, Faltung::Spaeter));
        }
        // Nothing runs after the last pass's pickup; whatever came all the
        // same is appended below, not dropped.
        spaet.clear();
        genommen.clear();
        if (naht) {
            zaehler.ausgelassen += wegBis - wegAb + kopien.size();
            zaehler.unentschieden += spaetUnentschieden + endeUnentschieden + lesung.unentschieden();
            if (lesung.aktiv()) {
                Stromabgleich gestempelt = abgleich.umgestempelt([&](double t) { return lesung.alsOle(t); });
                gestempelt.behalteAugenblicke(abgleich);
                abgleich = std::move(gestempelt);
            }
            // The new stream's first record, maybe the last one's last sent
            // again, that no alignment took for a copy: counted.
            if (naht->nochmalsOffen() && stromAb < groesse && behalten(satzBei(datei, stromAb), stromAb))
                ++zaehler.unentschieden;
            naht->nachMerge(stromAmEnde, lesung.alsOle(stromErster), lesung.alsOle(zuletzt), std::move(abgleich),
                            frueherAmEnde, lesung.alsOle(frueherErster));
            if (!zaehler.leer()) meldung.NeueZaehlmeldung(NahtMeldung(ziel.pfad, zaehler));
            zaehler = {};
        } else if (lesung.unentschieden() > 0) {
            meldung.NeueZaehlmeldung(NahtMeldung(ziel.pfad, {0, lesung.unentschieden()}));
        }
        kopien.clear();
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
    if (anmeldung && !genommen.empty()) {
        auto& n = anmeldung->nachzuegler();
        n.insert(n.begin(), genommen.begin(), genommen.end());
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
            if (naht)
                for (const auto& t : anmeldung->nachzuegler()) naht->imDateiGeschrieben(t);
            anmeldung->nachzuegler().clear();
        } else {
            detail::halteZurueck(ziel.pfad, std::move(anmeldung->nachzuegler()));
            anmeldung->nachzuegler().clear();
            meldung.NeueZaehlmeldung(std::to_string(anzahl) + " Ticks für " + ziel.pfad +
                                     (journal.angelegt()
                                          ? " werden geschrieben, sobald die Datei wiederhergestellt ist."
                                          : " werden mit dem nächsten Tick der Datei geschrieben."));
        }
    }
    anzeige.setzeAbbruchAktiv(true);
    if (datei.IsOpen()) schritt([&] { datei.CloseFile(); });
    return ergebnis;
}

}  // namespace vqx
