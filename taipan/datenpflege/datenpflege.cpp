#include "taipan/datenpflege/datenpflege.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/datenpflegereihe.h"
#include "core/tickfile/dateiio.h"
#include "core/tickdateiverwaltung.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/nahtstelle.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"
#include "quotebridge/quotebridge.h"
#include "taipan/modul.h"
#include "viewer/engine/inspektor.h"

namespace vqx {

// ---- Conversion ------------------------------------------------------------------

namespace {

// The seconds of a day whose wall time passes twice (the clocks go back in
// it); von == bis on every other day.

}  // namespace

void WandleIntradaydatenUm(const taipan::TPIntradayChart& chart, const clTitelDef& titel, Tickpuffer& puffer,
                           std::int32_t kursart, double tag, double startZeit, const Wandelbegleitung& b,
                           bool startImZweitenDurchlauf) {
    const bool filter = kursart == 0 ? TaiPanRTModul::Optionen.DIVOBezahlt : TaiPanRTModul::Optionen.DIVOAndere;
    const auto reihe = chart.Reihe(kursart);
    if (!reihe) return;
    tag = std::floor(reihe->Tag());
    const std::int32_t n = reihe->Anzahl();
    if (n <= 0) return;
    const std::span<const taipan::Intradaysatz> roh = reihe->Daten();
    // The server's count sizes nothing before it is checked against the
    // series: one that claims more than it holds gives nothing.
    if (static_cast<std::size_t>(n) > roh.size()) return;
    std::vector<taipan::Intradaysatz>& block = puffer.block;
    if (block.size() < static_cast<std::size_t>(n)) block.resize(static_cast<std::size_t>(n));
    // One copy of the whole block; a series shorter than it claims gives nothing.
    if (FastTickDataCopy(roh.data(), static_cast<std::int32_t>(roh.size()), block.data(), n, n) != QB_OK) return;

    // Grows until the block fits (one step of a million may not be enough);
    // only the records taken are filled in.
    std::size_t kapazitaet = std::max(puffer.saetze.capacity(), puffer.saetze.size());
    while (puffer.anzahl + static_cast<std::size_t>(n) > kapazitaet) kapazitaet += PufferSchritt;
    puffer.saetze.reserve(kapazitaet);
    if (puffer.saetze.size() < puffer.anzahl + static_cast<std::size_t>(n))
        puffer.saetze.resize(puffer.anzahl + static_cast<std::size_t>(n));

    if (b.status) b.status("Status: Daten abfragen");
    if (b.abbruch && b.abbruch()) return;

    const bool zusammenfassen = titel.DoNullVolTicksZusammenfassen(0);
    // The start names a second, which history (in whole seconds) holds whole:
    // a start a little into it, as a stored text may give it back, takes it
    // too. Hours, minutes and seconds add up to the record's seconds again:
    // the time of day is those seconds over a day, as oleZeit computes it.
    const std::int32_t ersteSekunde =
        startZeit > 0 ? static_cast<std::int32_t>(std::floor(std::min(startZeit, 1.0) * 86400.0 + 1e-6)) : 0;
    // The day the clocks go back holds the repeated hour's seconds twice, in
    // the order they passed. A start is read in the hour's first pass (a
    // stored end read so loses nothing), so every record of its second pass
    // lies after a start before that pass has ended, however its seconds
    // compare with the start's.
    const WiederholteStunde wiederholt = wiederholteStunde(tag);
    const bool zweitenDurchlaufNehmen = ersteSekunde < wiederholt.bis;
    bool zweiterDurchlauf = false;
    bool letzterImZweiten = false;
    taipan::Intradaysatz vorher{};
    std::size_t k = 0;
    Tickdatensatz* ziel = puffer.saetze.data() + puffer.anzahl;
    const taipan::Intradaysatz* quelle = block.data();
    // Events run after every 100,000 records.
    for (std::int32_t von = 0; von < n; von += 100'000) {
        const std::int32_t bis = std::min(n, von + 100'000);
        for (std::int32_t j = von; j < bis; ++j) {
            const auto& s = quelle[j];
            if (filter && s.volumen <= 0) continue;
            bool schreiben = true;
            if (s.volumen == 0 && zusammenfassen && s.sekunden == vorher.sekunden &&
                std::fabs(s.kurs - vorher.kurs) <= s.kurs * 0.000001f)
                schreiben = false;
            const bool imWiederholten = s.sekunden >= wiederholt.von && s.sekunden < wiederholt.bis;
            if (imWiederholten && j > 0 && s.sekunden < vorher.sekunden) zweiterDurchlauf = true;
            vorher = s;
            if (zweiterDurchlauf && imWiederholten) {
                if (!zweitenDurchlaufNehmen || (startImZweitenDurchlauf && s.sekunden < ersteSekunde))
                    schreiben = false;
            } else if (s.sekunden < ersteSekunde) {
                // The hour's first pass before a start in it: what it holds
                // there tells the merge a stored record's pass.
                if (schreiben && imWiederholten && zweitenDurchlaufNehmen && !startImZweitenDurchlauf)
                    puffer.vorDemBeginn.push_back(Tickdatensatz{tag + static_cast<double>(s.sekunden) / 86400.0, s.kurs,
                                                                static_cast<float>(s.volumen)});
                schreiben = false;
            } else if (startImZweitenDurchlauf && imWiederholten) {
                // The hour's first pass, before a start in its second: a
                // record of it past the start's seconds is no later trade.
                schreiben = false;
            }
            if (schreiben) {
                ziel[k++] = Tickdatensatz{tag + static_cast<double>(s.sekunden) / 86400.0, s.kurs,
                                          static_cast<float>(s.volumen)};
                letzterImZweiten = zweiterDurchlauf && imWiederholten;
            }
        }
        if (bis % 100'000 == 0 && b.zwischendurch && b.zwischendurch()) break;
    }
    if (k > 0) {
        puffer.spannen.push_back({ziel[0].Zeitpunkt, ziel[k - 1].Zeitpunkt});
        puffer.endeImZweitenDurchlauf = letzterImZweiten;
    }
    puffer.anzahl += k;
}

// ---- Merge ------------------------------------------------------------------------

namespace TaiPanRTModul {
namespace {

struct AnStatusliste final : Meldungsziel {
    void NeueStatusMeldung(const std::string& text, bool fett) override {
        TaiPanRTModul::NeueStatusMeldung(text, fett);
    }
    void NeueZaehlmeldung(const std::string& text) override { TaiPanRTModul::NeueZaehlmeldung(text); }
};

std::string tickdateipfad(clTitelDef& t, std::int32_t k) {
    std::string name;
    if (k >= 0 && static_cast<std::size_t>(k) < t.Dateipfad.size()) name = t.Dateipfad[static_cast<std::size_t>(k)];
    if (name.empty()) name = ErmittleDateiname(t, k);
    return ErmittleTitelordner(t) + BereinigeDateiname(name);
}

}  // namespace

bool ArbeiteDatenEin(clTitelDef& t, std::span<const Tickdatensatz> neu, std::int32_t k,
                     std::span<const Zeitspanne> spannen, bool ganzeAntwort,
                     std::optional<Nahtstelle::Anfragestand> anfrage, std::int64_t historieAbMs,
                     std::span<const Tickdatensatz> vorAb) {
    if (neu.empty()) return true;
    AnStatusliste meldung;
    bool misslungen = false;  // the merge failed (and was undone)
    try {
        // Ticks cached before the merge go in first, so they count when the
        // insertion point is found; those cached during it follow it.
        SchreibeTickCacheJetzt(t, k);
        MergeZiel ziel;
        // The live writer names the file by the same string (tickcache.cpp).
        ziel.pfad = tickdateipfad(t, k);
        ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
        ziel.geprueft = t.KonsistenzFlag(k);
        ziel.toleranzErsterSatz = 0.000001;
        ziel.spannen = spannen;
        ziel.naht = t.NahtZu(k);
        ziel.ganzeAntwort = ganzeAntwort;
        ziel.anfrage = anfrage;
        ziel.historieAbMs = historieAbMs;
        ziel.historieVorAb = vorAb;
        KeineFortschrittsanzeige anzeige;
        vqx::ArbeiteDatenEin(anzeige, ziel, neu, meldung, &misslungen);
    } catch (const std::exception& e) {
        NeueStatusMeldung("Fehler beim Einarbeiten von Daten aufgetreten: " + std::string(e.what()), true);
        return false;
    }
    return !misslungen;
}

}  // namespace TaiPanRTModul

// ---- The run ----------------------------------------------------------------------

namespace taipan {
namespace {

const char* const Kursartnamen[3] = {"Kursart: Bezahlt", "Kursart: Brief", "Kursart: Geld"};

bool istWochenende(double tag) {
    const int w = wochentag(tag);
    return w == 1 || w == 7;
}

// The object a server call gave, or the error a missing one raises.
template <class T>
T& da(const std::shared_ptr<T>& objekt) {
    if (!objekt)
        throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    return *objekt;
}

// The server's application object, which a start without a data connection
// leaves missing.
taipan::TPAnwendung& anwendung() { return da(TaiPanRTModul::DIVOAnwendung); }

// The stamp of the last tick of a kind (0 trade, 1 ask, 2 bid) the title
// received live (0: none).
double letzterEmpfang(const clTitelDef& t, int k) {
    return k == 0 ? t.LetztesDatumBezahlt : k == 1 ? t.LetztesDatumBrief : t.LetztesDatumGeld;
}

// The age of an instant in whole days against today.
double alterInTagen(double zeitpunkt) { return std::floor(oleHeute()) - std::floor(zeitpunkt); }

}  // namespace

std::shared_ptr<DatenpflegeLauf> DatenpflegeLauf::Erzeuge(bool eigenerTakt) {
    std::shared_ptr<DatenpflegeLauf> l(new DatenpflegeLauf());
    if (eigenerTakt && QCoreApplication::instance()) {
        auto* timer = new QTimer();
        timer->setInterval(1);
        std::weak_ptr<DatenpflegeLauf> schwach = l;
        QObject::connect(timer, &QTimer::timeout, [schwach] {
            if (auto lauf = schwach.lock()) lauf->Schritt();
        });
        // Freed from the event loop: a run may end inside its own timer's call.
        l->takt_ = std::shared_ptr<void>(timer, [](void* p) { static_cast<QTimer*>(p)->deleteLater(); });
    }
    return l;
}

DatenpflegeLauf::~DatenpflegeLauf() {
    if (laeuft_) TaiPanRTModul::DatenpflegeLaeuft = false;
}

void DatenpflegeLauf::StarteBackfill() {
    if (Abbruch || laeuft_ || entladen_) return;
    laeuft_ = true;
    TaiPanRTModul::DatenpflegeLaeuft = true;
    titelAnzahl_ = cAktualTitel.size();
    titelIndex_ = 0;
    mehrtage_.reset();
    if (SchnellerBackfill) {
        try {
            mehrtage_ = anwendung().NeueMehrtagesHistorie();
            da(mehrtage_);
        } catch (const std::exception& e) {
            fehler("Fehler bei Datenpflege aufgetreten: " + Fehlertext(e));
            return;
        }
    }
    phase_ = Phase::Titelbeginn;
    if (takt_) static_cast<QTimer*>(takt_.get())->start();
}

void DatenpflegeLauf::Schritt() {
    if (!laeuft_ || imSchritt_) return;
    auto selbst = shared_from_this();  // a starter may let go of the run meanwhile
    imSchritt_ = true;
    try {
        if (Abbruch && phase_ != Phase::Ende) {
            beende();
        } else {
            switch (phase_) {
                case Phase::Titelbeginn: titelbeginn(); break;
                case Phase::Tag: tag(); break;
                case Phase::Verbindung: verbindung(); break;
                case Phase::Nachwarten: nachwarten(); break;
                case Phase::Nahtstelle: nahtstelle(); break;
                case Phase::Nachfrage: nachfrage(); break;
                case Phase::Speichern:
                    if (speichere()) {
                        titelFertig();
                        ++titelIndex_;
                        phase_ = Phase::Titelbeginn;
                    }
                    break;
                case Phase::Ende:
                case Phase::Aus: beende(); break;
            }
        }
    } catch (const std::exception& e) {
        if (laeuft_ && !entladen_) fehler("Fehler bei Datenpflege aufgetreten: " + std::string(e.what()));
    }
    imSchritt_ = false;
    if (!laeuft_) gibFrei();
}

void DatenpflegeLauf::Entlade() {
    entladen_ = true;
    Abbruch = true;
    ansicht_ = nullptr;
    if (laeuft_) beende();
}

void DatenpflegeLauf::fehler(const std::string& text) {
    const bool manuell = TaiPanRTModul::ManuelleDatenpflegeLaeuft;
    // Ended first: the running flag clears whether or not someone answers.
    beende();
    if (manuell)
        ZeigeMeldung(text);
    else
        TaiPanRTModul::NeueStatusMeldung(text, true);
}

void DatenpflegeLauf::beende() {
    if (!laeuft_) return;
    laeuft_ = false;
    phase_ = Phase::Aus;
    TaiPanRTModul::DatenpflegeLaeuft = false;
    if (takt_) static_cast<QTimer*>(takt_.get())->stop();
    // Inside a step a merge or conversion may still read the buffers (the run
    // was unloaded while it let events run): the step's end frees them.
    if (!imSchritt_) gibFrei();
    if (ansicht_) schritt([&] { ansicht_->Verstecke(); });
    auto f = std::move(beiEnde_);
    beiEnde_ = nullptr;
    if (f) f(Abbruch);
}

void DatenpflegeLauf::gibFrei() {
    for (auto& p : puffer_) p = Tickpuffer{};
    charts_.clear();
    status_.reset();
    mehrtage_.reset();
}

std::size_t DatenpflegeLauf::gesamt() const {
    return puffer_[0].anzahl + puffer_[1].anzahl + puffer_[2].anzahl;
}

bool DatenpflegeLauf::ErmittleStartDatum(clTitelDef& titel, double& tag, double& zeit) {
    clDateiIO datei;
    bool ergebnis = false;
    try {
        std::string name;
        if (!titel.Dateipfad.empty() && !titel.Dateipfad[0].empty()) name = titel.Dateipfad[0];
        if (name.empty()) name = TaiPanRTModul::ErmittleDateiname(titel, 0);
        const std::string pfad =
            TaiPanRTModul::ErmittleTitelordner(titel) + TaiPanRTModul::BereinigeDateiname(name);
        if (FindeTickdatei(TaiPanRTModul::ErmittleTitelordner(titel), TaiPanRTModul::BereinigeDateiname(name))) {
            datei.OpenFile(pfad, true);
            const std::int64_t groesse = datei.FileSize();
            if (groesse >= KopfLaenge + SatzLaenge) {
                std::uint8_t kopf[KopfLaenge];
                datei.SeekAbsolute(0);
                datei.ReadRaw(kopf, sizeof kopf);
                if (Tickdateikopf::ausBytes(kopf).hatKennung()) {
                    const std::int64_t letzter = KopfLaenge + ((groesse - KopfLaenge) / SatzLaenge - 1) * SatzLaenge;
                    std::uint8_t satz[SatzLaenge];
                    datei.SeekAbsolute(letzter);
                    datei.ReadRaw(satz, sizeof satz);
                    const double t = Tickdatensatz::ausBytes(satz).Zeitpunkt;
                    tag = std::floor(t);
                    zeit = t - tag;
                    ergebnis = true;
                }
            }
        }
    } catch (const std::exception& e) {
        // An automatic run has nobody to answer a box.
        if (TaiPanRTModul::ManuelleDatenpflegeLaeuft)
            ZeigeMeldung("Fehler aufgetreten: " + std::string(e.what()));
        else
            TaiPanRTModul::NeueStatusMeldung("Fehler aufgetreten: " + std::string(e.what()), true);
        ergebnis = false;
    }
    if (datei.IsOpen()) schritt([&] { datei.CloseFile(); });
    return ergebnis;
}

void DatenpflegeLauf::ermittleHistorienbereich(std::int32_t nr, double& erster, double& letzter, bool nurBeginn) {
    erster = 0;
    letzter = std::floor(oleHeute());
    try {
        auto db = anwendung().Wertpapierdatenbank();
        const std::string text = std::to_string(nr) + "," + std::to_string(nr);
        auto ergebnis = da(db).Suchen(6, text, 0, 0);
        // A day that is no date (1e300, NaN) counts as none: the run steps
        // through the days from the first to the last one by one.
        if (ergebnis && ergebnis->Anzahl() >= 1) {
            const double tag = da(ergebnis->Treffer(1)).ErsterHistorientag();
            if (oleGueltig(tag)) erster = tag;
        }
        if (nurBeginn) return;
        const auto historie = anwendung().NeueHistorie();
        da(historie).Lade(nr, 10, 60);
        if (historie->Anzahl() < 1) return;
        const auto achse = historie->Zeitachse(1);
        for (auto it = achse.rbegin(); it != achse.rend(); ++it)
            if (*it > 0 && oleGueltig(*it)) {
                letzter = *it;
                break;
            }
    } catch (...) {
        // What was found so far stands.
    }
}

bool DatenpflegeLauf::fordereChartsAn() {
    letzteAnfrageAb_ = D_ + T_;
    merkeAnfrage(0);
    charts_ = da(mehrtage_).Charts(titel_->SymbolNr, D_, KursGeld || KursBrief);
    chartIndex_ = 0;
    fortschrittMax_ = static_cast<int>(charts_.size()) + 1;
    if (ansicht_) ansicht_->FortschrittMaximum(fortschrittMax_);
    return true;
}

void DatenpflegeLauf::titelbeginn() {
    if (titelIndex_ >= titelAnzahl_ || titelIndex_ >= cAktualTitel.size()) {
        beende();
        return;
    }
    titel_ = cAktualTitel[titelIndex_];
    titelUnvollstaendig_ = false;
    titelBis_ = 0;
    fortschritt_ = 0;
    if (ansicht_) ansicht_->FortschrittWert(0);
    for (auto& p : puffer_) p = Tickpuffer{};
    E_ = EndDatum != 0 ? std::floor(EndDatum) : std::floor(oleHeute());
    const std::string position =
        Titelpositionstext(static_cast<int>(titelIndex_ + 1), static_cast<int>(titelAnzahl_));
    ersterHistorientag_ = 0;
    if (std::floor(Startdatum) != 0) {
        D_ = std::floor(Startdatum);
        T_ = StartZeit;
        if (LadeGesamteHistorie) {
            if (ansicht_) {
                ansicht_->ZeigeStatus("Status: Beginn der Tickhistorie ermitteln, bitte warten...", false);
                ansicht_->ZeigeTitelposition(position);
                ansicht_->ZeigeTitel("Titel: " + titel_->Name);
            }
            double letzter = 0;
            ermittleHistorienbereich(titel_->SymbolNr, ersterHistorientag_, letzter, SchnellerBackfill);
            if (ersterHistorientag_ == 0) {  // no known history: skipped, and done
                titelFertig();
                ++titelIndex_;
                return;
            }
            D_ = std::floor(ersterHistorientag_);
            if (!SchnellerBackfill) E_ = std::floor(letzter);
        }
    } else {
        const double jetzt = oleJetzt();
        const double morgen = jetzt + 1;
        double start = morgen;
        if (AutoDatenPflegeStart == 0) {
            double tag = 0, zeit = 0;
            if (ErmittleStartDatum(*titel_, tag, zeit) && alterInTagen(tag + zeit) <= 7) start = tag + zeit;
        } else {
            start = alterInTagen(AutoDatenPflegeStart) > 20 ? morgen : AutoDatenPflegeStart;
        }
        KursBezahlt = true;
        KursBrief = KursGeld = titel_->BidAsk;
        // Every title of the run from its own start: the next one works it
        // out again.
        D_ = std::floor(start);
        T_ = start - D_;
    }
    L_ = D_ - 1;
    if (AlleAktivenTitelAktualisieren) {
        KursBezahlt = true;
        KursBrief = KursGeld = titel_->BidAsk;
    }
    status_ = anwendung().NeuerVerbindungsstatus();
    fortschrittMax_ = static_cast<int>(E_ - D_) + 2;
    if (ansicht_) {
        ansicht_->FortschrittMaximum(std::max(fortschrittMax_, 0));
        ansicht_->ZeigeKurse("");
    }
    amStrom_ = !VomBenutzer && titel_->Abonniert;
    for (double& n : nahtBeiAnfrage_) n = 0;
    for (auto& a : anfrage_) a.reset();
    for (bool& b : standAmTag_) b = false;
    for (double& e : empfangenBis_) e = 0;
    antwortBis_ = 0;
    antwortBisMs_ = 0;
    antwortAb_ = D_ + T_;
    letzteAnfrageAb_ = D_ + T_;
    phase_ = Phase::Nahtstelle;
}

bool DatenpflegeLauf::mitStrom(int k) const {
    // Quotes only feed the B/A volume when only it is recorded.
    const bool gewaehlt[3] = {KursBezahlt, KursBrief, KursGeld};
    return amStrom_ && k >= 0 && k < 3 && gewaehlt[k] && (k == 0 || !TaiPanRTModul::Optionen.NurBAVSpeichern);
}

bool DatenpflegeLauf::stromBegonnen() const {
    for (int k = 0; k < 3; ++k)
        if (mitStrom(k) && !titel_->LiveBegonnen(k)) return false;
    return true;
}

void DatenpflegeLauf::merkeAnfrage(double tag) {
    for (int k = 0; k < 3; ++k) {
        // A day's answer holds the stream's records delivered by its request
        // only where they lie on that day: a later day's request (the PC's
        // day after the server's midnight) says nothing of what the earlier
        // day's answer holds, so the stand of that day's request stays.
        if (standAmTag_[k]) continue;
        empfangenBis_[k] = letzterEmpfang(*titel_, k);
        nahtBeiAnfrage_[k] = 0;
        anfrage_[k].reset();
        if (!mitStrom(k)) continue;
        // What the stream brought is written first, so its first record is known.
        schritt([&] { TaiPanRTModul::SchreibeTickCacheJetzt(*titel_, k); });
        if (const Nahtstelle* n = titel_->NahtZu(k)) {
            if (n->liveBegonnen()) nahtBeiAnfrage_[k] = n->liveAb();
            anfrage_[k] = n->anfrageGesendet();
            standAmTag_[k] = tag > 0 && anfrage_[k]->zuletzt > 0 && std::floor(anfrage_[k]->zuletzt) == tag;
        }
    }
}

void DatenpflegeLauf::merkeAntwort(const Tickpuffer& p, std::size_t spannenVorher) {
    // Latest by the source's clock, not by the number: a kind whose answer
    // reached into the second pass of a repeated hour ends after another's
    // end in its first pass, though its number is smaller. The conversion
    // knows the pass of the buffer's last span.
    for (std::size_t i = spannenVorher; i < p.spannen.size(); ++i) {
        const bool imZweiten = i + 1 == p.spannen.size() && p.endeImZweitenDurchlauf;
        const std::int64_t ms = unixMsAusOle(p.spannen[i].bis, imZweiten ? Faltung::Spaeter : Faltung::Frueher);
        if (antwortBis_ <= 0 || ms > antwortBisMs_) {
            antwortBis_ = p.spannen[i].bis;
            antwortBisMs_ = ms;
        }
    }
}

bool DatenpflegeLauf::reichtBis(double stempel) const {
    // History answers up to the source's clock: an answer that holds nothing
    // of a tick's second or later was made while that clock stood behind the
    // tick (set back since the stream sent it), whatever the PC's order says.
    // A tick before the first answer's window is none of its business.
    // As instants where the source's time is known: a second pass's tick
    // is not before a window begun in the first pass, though its number is
    // (the window's start read as the buffer reads it, in the first pass).
    const std::int64_t quelleMs = TaiPanRTModul::Empfang.quellzeit.rahmen().jetztMs;
    if (quelleMs > 0 ? antwortAb_ > 0 && unixMsAusOleNahe(stempel, quelleMs) < unixMsAusOle(antwortAb_, Faltung::Frueher)
                     : VorNahtstelle(stempel, antwortAb_))
        return true;
    if (antwortBis_ <= 0) return false;
    // As instants: across the repeated hour a first pass's tick is behind an
    // answer that reaches into the second pass, though its number is ahead.
    // The answer is read next to the source's time, the tick next to it.
    if (quelleMs > 0) {
        const std::int64_t bisMs = unixMsAusOleNahe(GanzeSekundeVon(antwortBis_), quelleMs);
        return unixMsAusOleNahe(GanzeSekundeVon(stempel), bisMs) <= bisMs;
    }
    return GanzeSekundeVon(stempel) <= GanzeSekundeVon(antwortBis_) + NahtstellenToleranz;
}

void DatenpflegeLauf::dehneSpannen(Tickpuffer& p, int k, std::size_t spannenVorher) const {
    // An answer holds every trade the server had sent before it was asked
    // for: its span reaches the last tick received by then, so a live record
    // stored after history's last record of that second is replaced by
    // history's copy rather than kept beside it. History stamps whole
    // seconds: a span reaches the end of its last record's second, so a live
    // record of that second (stamped finer) meets history's copy by the
    // seam's rule for a span's last step (the stored records history does
    // not hold stay) rather than standing beside it, also where the last
    // tick received lies on a later day (a server ahead over midnight).
    const double bis = empfangenBis_[k];
    for (std::size_t i = spannenVorher; i < p.spannen.size(); ++i) {
        auto& z = p.spannen[i];
        const double tag = std::floor(z.von);
        if (bis > tag && bis < tag + 1) z.bis = std::max(z.bis, bis);
        z.bis = std::max(z.bis, GanzeSekundeVon(z.bis) + 0.9995 / 86400.0);
    }
}

void DatenpflegeLauf::nahtstelle() {
    // A subscribed title's history is asked for once its stream has brought
    // its first tick of every kind: the answer then reaches where the stream
    // begins. A quiet title is waited for only so long after its subscription.
    if (amStrom_ && !stromBegonnen() && monotonMs() - titel_->AboSeitMs < NahtWarteMs) return;
    // The run reaches the server's day the stream began on (its clock ahead
    // over midnight while the PC's is not: the new day's first moments).
    // A quiet title's stream says nothing of that day: the server's running
    // time (the other titles' stamps) does, else the gap would close on the
    // PC's day with the server's new day not asked.
    if (amStrom_ && EndDatum == 0) {
        for (int k = 0; k < 3; ++k)
            if (const Nahtstelle* n = mitStrom(k) ? titel_->NahtZu(k) : nullptr; n && n->liveBegonnen())
                E_ = std::max(E_, std::floor(n->liveAb()));
        if (const double quelle = TaiPanRTModul::Empfang.quellzeit.laufzeit(); quelle > 0)
            E_ = std::max(E_, std::floor(quelle));
    }
    if (SchnellerBackfill) {
        if (ansicht_) {
            ansicht_->ZeigeStatus("Status: Daten laden, bitte warten...", false);
            std::string arten = "Kursart:";
            if (KursBezahlt) arten += " Bezahlt";
            if (KursBrief) arten += " Brief";
            if (KursGeld) arten += " Geld";
            ansicht_->ZeigeKursart(arten);
        }
        if (D_ <= E_) fordereChartsAn();
        else charts_.clear();
    }
    phase_ = Phase::Tag;
}

void DatenpflegeLauf::titelFertig() {
    if (titelUnvollstaendig_) return;
    // A stream whose first tick came stamped behind the source's running
    // time (its clock set back since the stamps the stored end follows)
    // began where that time stood, not at the tick: an answer asked after
    // the step ends at the step's earlier moment, and what the market made
    // from there up to that time stands in no file until the stream sends
    // it again. The gap stays open from the answer's end, so the stored end
    // never passes it.
    if (amStrom_ && titelBis_ <= 0) {
        const std::int64_t vorlaufMs = std::llround(TaiPanRTModul::Empfang.quellzeit.grenzen().vorlaufSekunden * 1000);
        for (int k = 0; k < 3; ++k) {
            const std::int64_t standMs = mitStrom(k) ? titel_->LiveBeginnHinterStandMs[static_cast<std::size_t>(k)] : 0;
            if (standMs <= 0) continue;
            if (antwortBis_ <= 0) {
                titelUnvollstaendig_ = true;
                return;
            }
            if (unixMsAusOleNahe(GanzeSekundeVon(antwortBis_), standMs) < standMs - vorlaufMs) titelBis_ = antwortBis_;
        }
    }
    if (titelBis_ > 0 && beiTitelBis_)
        schritt([&] { beiTitelBis_(*titel_, titelBis_, titelBis_ == antwortBis_ ? antwortBisMs_ : 0); });
    else if (titelBis_ <= 0 && beiTitelFertig_) {
        if (amStrom_ && EndDatum == 0 && !stromBegonnen()) {
            // A quiet title's stream tells nothing of where it began: history
            // was asked up to the end of day E_, which reaches the stream only
            // where the source's time has not passed it (decided once the
            // source's own instants since the answer show that time).
            auto titel = titel_;
            auto fertig = beiTitelFertig_;
            auto bis = beiTitelBis_;
            TaiPanRTModul::EntscheideTitelende({E_ + 1, antwortBis_ > 0 ? antwortBisMs_ : 0,
                                                [titel, fertig] { fertig(*titel); },
                                                [titel, bis](double b) {
                                                    if (bis) bis(*titel, b, 0);
                                                }});
        } else {
            schritt([&] { beiTitelFertig_(*titel_); });
        }
    }
    // The stored end may pass what the junctions still hold now.
    if (amStrom_) TaiPanRTModul::GibGehalteneTicksFrei(*titel_);
}

void DatenpflegeLauf::zeigeTagLabels() {
    if (fortschritt_ < fortschrittMax_) ++fortschritt_;
    if (!ansicht_) return;
    ansicht_->FortschrittWert(fortschritt_);
    ansicht_->ZeigeTitel("Titel: " + titel_->Name);
    ansicht_->ZeigeTitelposition(
        Titelpositionstext(static_cast<int>(titelIndex_ + 1), static_cast<int>(titelAnzahl_)));
    ansicht_->ZeigeStatus(SchnellerBackfill ? "Status: Daten laden..." : "Status: Daten laden, bitte warten...",
                          false);
    std::string datum = "Datum: " + datumText(D_);
    if (LadeGesamteHistorie && ersterHistorientag_ > 0) datum += " (lade ab " + datumText(ersterHistorientag_) + ")";
    ansicht_->ZeigeDatum(datum);
}

void DatenpflegeLauf::tag() {
    std::shared_ptr<taipan::TPIntradayChart> chart;
    if (SchnellerBackfill) {
        // Only up to the end day, as the standard method.
        if (chartIndex_ >= charts_.size() || std::floor(da(charts_[chartIndex_]).Tag()) > E_) {
            phase_ = amStrom_ ? Phase::Nachfrage : Phase::Speichern;
            return;
        }
        chart = charts_[chartIndex_];
        D_ = std::floor(chart->Tag());
    } else if (D_ > E_) {
        phase_ = amStrom_ ? Phase::Nachfrage : Phase::Speichern;
        return;
    }
    zeigeTagLabels();

    const bool angefragt = !(titel_->NoWeekEnds && istWochenende(D_));
    if (angefragt) {
        bool fehler = false;
        try {
            if (!SchnellerBackfill) {
                AngefragteTage.emplace_back(titel_->SymbolNr, D_);
                letzteAnfrageAb_ = D_ + T_;
                merkeAnfrage(D_);
                chart = da(anwendung().Wertpapierdatenbank())
                            .IntradayChart(titel_->SymbolNr, KursGeld || KursBrief, D_);
            } else {
                AngefragteTage.emplace_back(titel_->SymbolNr, D_);
            }
        } catch (...) {
            fehler = true;  // the day stays without records
        }
        bool unterbrochen = false;
        schritt([&] { unterbrochen = status_ && status_->Unterbrochen() != 0; });
        if (unterbrochen) {
            chart.reset();
            if (ansicht_) {
                double naechster = 0;
                schritt([&] { naechster = status_->NaechsterVersuch(); });
                ansicht_->ZeigeStatus("Verbindung zu DIVO unterbrochen - Nächster Reconnect: " + datumZeitText(naechster),
                                      true);
            }
            phase_ = Phase::Verbindung;
            return;
        }
        if (!fehler && chart) {
            try {
                if (chart->Datenmenge() > 0) L_ = D_;
                const Wandelbegleitung b = begleitung();
                const bool gewaehlt[3] = {KursBezahlt, KursBrief, KursGeld};
                for (int k = 0; k < 3 && laeuft_; ++k) {
                    if (!gewaehlt[k]) continue;
                    Tickpuffer& p = puffer_[k];
                    const std::size_t spannen = p.spannen.size();
                    // A start is read in the first pass of a repeated hour.
                    if (p.anzahl == 0) p.abMs = unixMsAusOle(D_ + T_, Faltung::Frueher);
                    WandleIntradaydatenUm(*chart, *titel_, p, k, D_, T_, b);
                    merkeAntwort(p, spannen);
                    dehneSpannen(p, k, spannen);
                }
            } catch (...) {
                // A failing conversion leaves the day as far as it got.
            }
            if (!laeuft_) return;  // unloaded while events ran
        }
    }
    if (Abbruch) {
        beende();
        return;
    }
    if (ansicht_) ansicht_->ZeigeKurse(Hauptmodul::Tausender(static_cast<std::int64_t>(gesamt())) + " Kurse");
    if (gesamt() > Teilungsschwelle) {
        if (!speichere()) return;
        for (auto& p : puffer_) p = Tickpuffer{};
    }
    D_ += 1;
    T_ = 0;
    if (SchnellerBackfill) ++chartIndex_;
}

Wandelbegleitung DatenpflegeLauf::begleitung() {
    Wandelbegleitung b;
    b.status = [this](const std::string& s) {
        if (ansicht_) ansicht_->ZeigeStatus(s, false);
    };
    b.abbruch = [this] { return Abbruch; };
    b.zwischendurch = [this] {
        ereignisse().einmal();
        return Abbruch || !laeuft_;
    };
    return b;
}

void DatenpflegeLauf::nachfrage() {
    // An answer asked for before the stream's first record may end before it
    // (the stream began late): what lies between is asked for once more, now
    // that the stream has begun, so the new answer reaches its first record.
    for (int k = 0; k < 3; ++k) {
        if (!mitStrom(k)) continue;
        if (nahtBeiAnfrage_[k] > 0) {
            // Asked after the stream began by the PC's clock, yet answered
            // before what the stream had delivered by the source's: nothing
            // of the stream is sure to be in it, and what lies between its
            // end and the stream's first record the source has not reached
            // again yet; the gap stays open for the next back-fill.
            const double geliefert = std::max(nahtBeiAnfrage_[k], anfrage_[k] ? anfrage_[k]->zuletzt : 0.0);
            if (!reichtBis(geliefert)) {
                anfrage_[k].reset();
                // What the answer held is merged: the gap stays open from its end.
                if (!reichtBis(nahtBeiAnfrage_[k])) {
                    if (antwortBis_ > 0)
                        titelBis_ = titelBis_ > 0 ? std::min(titelBis_, antwortBis_) : antwortBis_;
                    else
                        titelUnvollstaendig_ = true;
                }
            }
            continue;
        }
        schritt([&] { TaiPanRTModul::SchreibeTickCacheJetzt(*titel_, k); });
        const Nahtstelle* naht = titel_->NahtZu(k);
        Tickpuffer& p = puffer_[k];
        double bisher = letzteAnfrageAb_;
        if (p.anzahl > 0) bisher = std::max(bisher, p.saetze[p.anzahl - 1].Zeitpunkt);
        const auto anschluss = naht->anschluss(bisher);
        if (anschluss.art != Nahtstelle::Anschluss::Art::Nachfragen) continue;
        const auto luecke = &anschluss.spanne;
        nahtBeiAnfrage_[k] = naht->liveAb();
        anfrage_[k] = naht->anfrageGesendet();
        empfangenBis_[k] = letzterEmpfang(*titel_, k);
        // The answer's last second comes again, complete.
        const double ab = GanzeSekundeVon(luecke->von);
        // The gap begins where the answer merged with it ended: where that
        // ended in the second pass of its day's repeated hour, the gap's
        // start (not before it, on that day) lies in that pass too.
        const bool abImZweiten = p.anzahl > 0 && p.endeImZweitenDurchlauf &&
                                 std::floor(ab) == std::floor(p.saetze[p.anzahl - 1].Zeitpunkt) &&
                                 ab >= GanzeSekundeVon(p.saetze[p.anzahl - 1].Zeitpunkt);
        Tickpuffer neu;
        // The stream's stamp is the server's: a day past the run's end (a
        // day on, for a server clock ahead over midnight) is not asked for.
        const double bisTag = std::min(std::floor(luecke->bis), std::max(std::floor(ab), E_) + 1);
        try {
            for (double tag = std::floor(ab); tag <= bisTag; tag += 1) {
                AngefragteTage.emplace_back(titel_->SymbolNr, tag);
                const auto chart =
                    da(anwendung().Wertpapierdatenbank()).IntradayChart(titel_->SymbolNr, KursGeld || KursBrief, tag);
                if (status_ && status_->Unterbrochen() != 0)
                    throw Laufzeitfehler(0, "Verbindung zu DIVO unterbrochen");
                WandleIntradaydatenUm(da(chart), *titel_, neu, k, tag, tag == std::floor(ab) ? ab - tag : 0,
                                      begleitung(), abImZweiten && tag == std::floor(ab));
                merkeAntwort(neu, 0);
                if (!laeuft_) return;  // unloaded while events ran
            }
        } catch (...) {
            // The title's gap stays open for the next back-fill.
            titelUnvollstaendig_ = true;
            continue;
        }
        if (neu.anzahl == 0) continue;
        while (p.anzahl > 0 && !VorNahtstelle(p.saetze[p.anzahl - 1].Zeitpunkt, ab)) --p.anzahl;
        if (p.anzahl == 0) {
            p.abMs = unixMsAusOle(ab, Faltung::Frueher);
            p.vorDemBeginn = std::move(neu.vorDemBeginn);
        }
        if (p.saetze.size() < p.anzahl + neu.anzahl) p.saetze.resize(p.anzahl + neu.anzahl);
        std::copy_n(neu.saetze.begin(), neu.anzahl, p.saetze.begin() + static_cast<std::ptrdiff_t>(p.anzahl));
        p.anzahl += neu.anzahl;
        if (neu.anzahl > 0) p.endeImZweitenDurchlauf = neu.endeImZweitenDurchlauf;
        dehneSpannen(neu, k, 0);
        p.spannen.insert(p.spannen.end(), neu.spannen.begin(), neu.spannen.end());
    }
    if (Abbruch) {
        beende();
        return;
    }
    phase_ = Phase::Speichern;
}

void DatenpflegeLauf::verbindung() {
    bool unterbrochen = false;
    schritt([&] { unterbrochen = status_ && status_->Unterbrochen() != 0; });
    if (unterbrochen) return;
    nachwartenBis_ = monotonMs() + NachwarteMs;
    phase_ = Phase::Nachwarten;
}

void DatenpflegeLauf::nachwarten() {
    if (monotonMs() < nachwartenBis_) return;
    D_ = L_ + 1;
    if (ansicht_) ansicht_->ZeigeStatus("Status: Daten laden, bitte warten...", false);
    if (SchnellerBackfill) fordereChartsAn();
    phase_ = Phase::Tag;
}

bool DatenpflegeLauf::speichere() {
    if (Abbruch) {
        beende();
        return false;
    }
    if (ansicht_) ansicht_->ZeigeStatus("Status: Daten speichern", false);
    const bool gewaehlt[3] = {KursBezahlt, KursBrief, KursGeld};
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && Abbruch) break;
        if (!gewaehlt[k] || puffer_[k].anzahl < 1) continue;
        if (ansicht_) ansicht_->ZeigeKursart(Kursartnamen[k]);
        auto titel = titel_;  // the run may let go of it while the merge lets events run
        if (!TaiPanRTModul::ArbeiteDatenEin(
                *titel, std::span<const Tickdatensatz>(puffer_[k].saetze.data(), puffer_[k].anzahl), k,
                puffer_[k].spannen, VomBenutzer, anfrage_[k], puffer_[k].abMs, puffer_[k].vorDemBeginn))
            titelUnvollstaendig_ = true;
        if (!laeuft_) return false;
    }
    if (Abbruch) {
        beende();
        return false;
    }
    return true;
}

}  // namespace taipan

// ---- Automatic and queued maintenance ---------------------------------------------

namespace TaiPanRTModul {

void SortiereNachBackfillPrioritaet(const std::vector<std::shared_ptr<clTitelDef>>& quelle,
                                    std::vector<std::shared_ptr<clTitelDef>>& ziel, bool alleTitel,
                                    std::int16_t mindestPrioritaet) {
    vqx::SortiereNachBackfillPrioritaet(quelle, ziel, alleTitel, mindestPrioritaet);
}

std::string DatenpflegePaneTitel(double jetzt) { return "Datenpflege (gestartet " + datumZeitText(jetzt) + ")"; }

void InstalliereDatenpflege(taipan::Datenpflegepane pane) {
    DatenpflegePane = std::move(pane);
    Hauptfenster.DatenpflegeFensterSichtbar = [] { return Datenpflege != nullptr; };
    Hauptfenster.DatenpflegeAbbrechen = [] {
        if (Datenpflege) Datenpflege->DatenpflegeAbbrechen();
    };
}

namespace {

void raeumeAuf() {
    schritt([] {
        if (DatenpflegePane.Entferne) DatenpflegePane.Entferne();
    });
    Datenpflege.reset();
    OffenerDatenpflegeStart = 0;
}

}  // namespace

bool StarteAutoDatenpflege(double s, std::function<void(bool)> fertig) {
    if (Datenpflege || DatenpflegeLaeuft) return false;
    try {
        if (!DatenpflegeWarteschlange.empty()) {
            s = DatenpflegeWarteschlange.front();
            DatenpflegeWarteschlange.erase(DatenpflegeWarteschlange.begin());
            NeueStatusMeldung("Datenpflege aus Warteschlange gestartet (ab " + datumZeitText(s) + ")", true);
        } else if (s == 0) {
            s = zahlAmAnfang(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "0"));
            // A stored end that is no date (1e300) is none.
            if (s == 0 || !oleGueltig(s)) return false;
            LetzterLivestempel = s;
        }
        OffenerDatenpflegeStart = s;
        const double gefragt = s;
        if (teileAusOle(s).stunde > 2) s -= 0.000694444444444442 * 60;
        auto lauf = taipan::DatenpflegeLauf::Erzeuge(DatenpflegeEigenerTakt);
        lauf->AutoDatenPflegeStart = s;
        lauf->AlleAktivenTitelAktualisieren = true;
        SortiereNachBackfillPrioritaet(Titelsammlung.alle(), lauf->cAktualTitel, false, -99);
        // The gaps from the start point on wait for these titles now.
        std::vector<std::string> schluessel;
        for (const auto& t : lauf->cAktualTitel) schluessel.push_back(Titelsammlung_t::Schluessel(t->SymbolNr));
        const auto luecken = Aufzeichnungsluecken.beginneNachtrag(gefragt, schluessel);
        // History for a span the server's time has not reached yet is empty
        // for now, not for good: such a run closes no gap.
        if (!Empfang.quellzeit.inDerZukunft(gefragt)) {
            lauf->setzeBeiTitelFertig([luecken](const clTitelDef& t) {
                Aufzeichnungsluecken.titelFertig(luecken, Titelsammlung_t::Schluessel(t.SymbolNr));
            });
            lauf->setzeBeiTitelBis([luecken](const clTitelDef& t, double bis, std::int64_t bisMs) {
                Aufzeichnungsluecken.titelBis(luecken, Titelsammlung_t::Schluessel(t.SymbolNr), bis, bisMs);
            });
        }
        if (lauf->cAktualTitel.empty()) {
            raeumeAuf();
            if (fertig) fertig(true);
            return true;
        }
        Datenpflege = lauf;
        if (DatenpflegePane.Zeige) DatenpflegePane.Zeige(DatenpflegePaneTitel(oleJetzt()), lauf);
        lauf->SchnellerBackfill =
            std::fabs(zahlAmAnfang(registry::lese(AppName, "Datenpflege", "Schnell", "0"))) != 0;
        lauf->setzeBeiEnde([fertig = std::move(fertig)](bool abgebrochen) {
            NeueStatusMeldung("Datenpflege beendet", true);
            raeumeAuf();
            if (fertig) fertig(!abgebrochen);
        });
        lauf->StarteBackfill();
        return true;
    } catch (const std::exception& e) {
        NeueStatusMeldung("Fehler aufgetreten: " + std::string(e.what()), true);  // unattended: no box
        if (Datenpflege) {
            auto l = Datenpflege;
            l->setzeBeiEnde({});
            l->Entlade();
        }
        raeumeAuf();
        return false;
    }
}

void EntladeDatenpflege() {
    if (auto l = Datenpflege) l->Entlade();
    Datenpflege.reset();
    DatenpflegeLaeuft = false;
}

}  // namespace TaiPanRTModul
}  // namespace vqx
