#include "bis/datenpflege/datenpflege.h"

#include <algorithm>
#include <cmath>

#include "bis/handelsvolumen.h"
#include "bis/modul.h"
#include "bis/nachrichten.h"
#include "bis/titeldef.h"
#include "platform/ansi.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"
#include "quotebridge/quotebridge.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace Hauptmodul {

std::int32_t WandleDatumInBISZeit(double datum) {
    // The packed stamp holds 1900 up to this second; later ones would wrap around.
    static const double grenze = oleDatum(2031, 6, 9) + oleZeit(8, 19, 56);
    if (!(datum >= oleDatum(1900, 1, 1)) || datum > grenze + 0.5 / 86400)
        throw Laufzeitfehler(
            5, "Die Startzeit " + datumZeitText(datum) +
                   " liegt außerhalb des Bereichs der BIS-Zeitstempel (bis 09.06.2031 08:19:56).");
    const auto t = teileAusOle(datum);
    const std::int32_t teile[6] = {t.jahr, t.monat, t.tag, t.stunde, t.minute, t.sekunde};
    std::uint32_t stempel = 0;
    BISStringToDate(&stempel, teile);
    return static_cast<std::int32_t>(stempel);
}

double WandleBISZeitInDatum(std::int32_t stempel) {
    std::int32_t teile[6] = {};
    BISDateToString(static_cast<std::uint32_t>(stempel), teile);
    auto k = [](std::int32_t v) { return static_cast<std::int16_t>(v); };
    return oleDatum(k(teile[0]), k(teile[1]), k(teile[2])) +
           oleZeit(k(teile[3]), k(teile[4]), k(teile[5]));
}

}  // namespace Hauptmodul

std::vector<Tickdatensatz> WandleTickpuffer(const std::vector<Tickpuffereintrag>& eintraege,
                                            std::int32_t kursart, std::size_t* unentschieden) {
    std::vector<Tickdatensatz> r;
    if (eintraege.empty()) return r;
    r.reserve(eintraege.size());
    switch (kursart) {
        case 1: {
            // The trade rule of the live evaluation, over the history's order.
            LetzterHandel vorher;
            vorher.kurs = 0;
            std::int64_t tag = oleTage(eintraege.front().Zeit);
            for (const auto& e : eintraege) {
                if (e.Kurs == -1.0f) continue;
                const bool mitGesamt = e.Gesamtumsatz > 0;
                vorher.neuerTag = mitGesamt && oleTage(e.Zeit) > tag;
                bool offen = false;
                const float vol = Handelsvolumen(vorher, e.Kurs, e.Umsatz, e.Gesamtumsatz, &offen);
                if (offen && unentschieden) ++*unentschieden;
                if (vorher.neuerTag) tag = oleTage(e.Zeit);
                if (mitGesamt) vorher.gesamt = e.Gesamtumsatz;
                vorher.kurs = e.Kurs;
                vorher.volumen = vol;
                r.push_back({e.Zeit, e.Kurs, vol});
            }
            break;
        }
        case 2:
        case 3: {
            float letzter = -1;
            for (const auto& e : eintraege) {
                const float kurs = kursart == 2 ? e.Brief : e.Geld;
                const float vol = kursart == 2 ? e.BriefVolumen : e.GeldVolumen;
                if (kurs == -1.0f && vol == -1.0f) continue;
                float preis;
                if (kurs != -1.0f) {
                    preis = letzter = kurs;
                } else {
                    preis = letzter;  // a volume joins the last price
                }
                if (!(preis > 0)) continue;
                r.push_back({e.Zeit, preis, vol != -1.0f ? vol : 0});
            }
            break;
        }
        case 4: {
            float T = -1;
            for (const auto& e : eintraege) {
                if (e.Kurs != -1.0f) T = e.Kurs;
                if (e.OffeneKontrakte == -1.0f || !(T > 0)) continue;
                r.push_back({e.Zeit, T, e.OffeneKontrakte});
            }
            break;
        }
        default:
            break;
    }
    return r;
}

bool Datenpflegelauf::InitKurspflege() {
    M::DatenpflegeLaeuft = true;
    laeuft_ = true;
    UpdateDatenInit();
    if (cAktualTitel.empty()) {
        M::NeueStatusMeldung("Es sind keine Titel für die Datenplege markiert!");
        return false;
    }
    gesamt_ = cAktualTitel.size();
    NaechsteTickAnfrage(cAktualTitel.front(), Startdatum);
    return true;
}

void Datenpflegelauf::NaechsteTickAnfrage(const std::string& TitelID, double ab) {
    // A start of its own is read in the earlier pass of a repeated hour, as
    // the server reads it: a span from it loses nothing.
    anfrage(TitelID, ab, unixMsAusOle(ab, Faltung::Frueher));
}

void Datenpflegelauf::anfrage(const std::string& TitelID, double ab, std::int64_t abMs) {
    try {
        auto titel = M::Titelsammlung.finde(TitelID);
        aktuell_ = TitelID;
        if (!titel)
            throw Laufzeitfehler(5, "Der Titel " + TitelID + " ist nicht in der Titelliste.");
        std::int32_t stempel = 0;
        try {
            stempel = Hauptmodul::WandleDatumInBISZeit(ab);
        } catch (const Laufzeitfehler& f) {
            M::NeueStatusMeldung("Datenpflege: " + f.beschreibung());
            throw;
        }
        if (ersteAnfrage_) {
            // Where the stream begins is known from its records: the request
            // waits for the first (events run meanwhile), a few seconds at most.
            if (!wartet_ && Automatisch && titel->Abonniert() && !titel->LiveBegonnen()) {
                wartet_ = true;
                wartetAb_ = ab;
                wartenBisMs_ = monotonMs() + HoechstesWartenMs;
                if (anzeige.Titel) anzeige.Titel("Titel: " + titel->Name);
                status("Status: Daten laden, bitte warten...");
                if (anzeige.Datum) anzeige.Datum("Ab Datum: " + datumZeitText(ab));
                letzteAnfrageMs_ = monotonMs();
                return;
            }
            wartet_ = false;
            ersteAnfrage_ = false;
            liveVorAnfrage_ = titel->LiveBegonnen();
            historieBis_ = Hauptmodul::WandleBISZeitInDatum(stempel);
            historieBisMs_ = abMs;
        }
        BISNachrichtenkopf kopf;
        kopf.Antwortslot = M::EigenerSlot;
        kopf.Untercode = untercode::Historienanfrage;
        kopf.Nachrichtentyp = nachrichtentyp::Historie;
        const std::string text = zuAnsi(Historienanfragetext(
            titel->Handelsplatz.alsText(), titel->WKN, titel->ExpireDatumText(),
            titel->ExpirePreisText(), static_cast<std::uint32_t>(stempel)));
        const auto nachricht = baueNachricht(kopf, text);
        merkeStroeme(*titel);
        const std::int32_t r =
            M::Transport ? M::Transport->Senden(slot::Historie, nachricht.data(),
                                                static_cast<std::int32_t>(nachricht.size()))
                         : 0;
        if (r < 1) {
            Fehler("Die Tickabfrage war nicht erfolgreich! Starten Sie gegebenenfalls BIS und "
                   "Kelmoran VQX neu.");
        } else {
            if (anzeige.Titel) anzeige.Titel("Titel: " + titel->Name);
            status(puffer_.empty() ? "Status: Daten laden, bitte warten..."
                                   : "Status: Daten laden, bitte warten... (" +
                                         std::to_string(puffer_.size()) + " Kurse geladen)");
            if (anzeige.Datum) anzeige.Datum("Ab Datum: " + datumZeitText(ab));
            abDatum_ = ab;
            abMs_ = zuletztMs_ = abMs;
            if (puffer_.empty()) pufferAbMs_ = abMs;
            zeigeFortschritt(ab);
        }
    } catch (const std::exception& f) {
        Fehler("Fehler bei Kurspflege aufgetreten: " + Fehlertext(f));
    }
    letzteAnfrageMs_ = monotonMs();
}

void Datenpflegelauf::zeigeFortschritt(double ab) {
    if (!anzeige.Fortschritt || gesamt_ == 0) return;
    const double fertig = static_cast<double>(gesamt_ - std::min(gesamt_, cAktualTitel.size()));
    const double spanne = oleJetzt() - Startdatum;
    const double teil = cAktualTitel.empty() || spanne <= 0 ? 0.0 : std::clamp((ab - Startdatum) / spanne, 0.0, 1.0);
    anzeige.Fortschritt(static_cast<int>(std::clamp((fertig + teil) / static_cast<double>(gesamt_), 0.0, 1.0) * 100.0));
}

Tickpuffereintrag& Datenpflegelauf::neuerEintrag(double t, std::int32_t& neue) {
    puffer_.emplace_back();
    puffer_.back().Zeit = t;
    ++neue;
    return puffer_.back();
}

void Datenpflegelauf::WerteTickantwortAus(const std::uint8_t* DatenBytes, std::int32_t ByteAnzahl) {
    nachrichtenLaufen();
    // While the first request waits, or the title waits for its save, an
    // answer can only be an earlier one's.
    if (cAktualTitel.empty() || !laeuft_ || wartet_ || speichernFaellig_) return;
    // Only the records within the bytes received are read.
    const auto h = leseTickhistorie(DatenBytes, ByteAnzahl);
    if (!h) return;
    const std::string schluessel =
        M::BildeTitelschluessel(h->SymbolNr, h->Handelsplatz, h->Kontraktcode1, h->Kontraktcode2);
    // An answer for another title is no answer for this one: the time-out acts.
    if (!gleichOhneFall(schluessel, aktuell_)) return;

    bool fortsetzung = h->Fortsetzung != 0;
    std::int32_t neue = 0;
    double t = 0;
    bool voll = false;
    for (const BISTickhistoriensatz& s : h->saetze) {
        if (puffer_.size() >= Eintragsgrenze) {
            voll = true;
            break;
        }
        t = Hauptmodul::WandleBISZeitInDatum(static_cast<std::int32_t>(s.Zeitstempel));
        // The records come in time order: a stamp of the repeated hour is the
        // earliest of its moments not before the record ahead of it.
        std::int64_t ms = unixMsAusOle(t, Faltung::Frueher);
        if (ms < zuletztMs_) ms = std::max(ms, unixMsAusOle(t, Faltung::Spaeter));
        const bool spaeter = ms > zuletztMs_;
        zuletztMs_ = ms;
        if (ms > historieBisMs_) {
            historieBisMs_ = ms;
            historieBis_ = t;
        }
        if (puffer_.empty() || spaeter) neuerEintrag(t, neue);
        puffer_.back().Zeit = t;
        if (s.Kurs >= 0) {
            if (puffer_.back().Kurs >= 0) neuerEintrag(t, neue);
            auto& e = puffer_.back();
            e.Kurs = s.Kurs;
            e.Umsatz = s.Umsatz;
            e.Gesamtumsatz = s.Gesamtumsatz;
        }
        if (s.Brief != -1.0f) {
            if (s.Brief > 0) {
                if (puffer_.back().Brief > 0) neuerEintrag(t, neue);
                puffer_.back().Brief = s.Brief;
            } else {
                puffer_.back().BriefVolumen = -s.Brief;
            }
        }
        if (s.Geld != -1.0f) {
            if (s.Geld > 0) {
                if (puffer_.back().Geld > 0) neuerEintrag(t, neue);
                puffer_.back().Geld = s.Geld;
            } else {
                puffer_.back().GeldVolumen = -s.Geld;
            }
        }
        if (s.Gesamtumsatz < -1.0f) {
            if (puffer_.back().OffeneKontrakte > 0) neuerEintrag(t, neue);
            puffer_.back().OffeneKontrakte = -s.Gesamtumsatz;
        }
    }
    if (!h->saetze.empty())
        letzteAnfrageMs_ = monotonMs();
    else
        fortsetzung = false;
    if (neue == 0) fortsetzung = false;
    // A block that brings nothing later than asked for ends the title: a
    // server that repeats its last record cannot hold the run in a loop.
    if (fortsetzung && !(zuletztMs_ > abMs_)) fortsetzung = false;
    if (voll) {
        fortsetzung = false;
        std::string name = aktuell_;
        if (auto titel = M::Titelsammlung.finde(aktuell_)) name = titel->Name;
        M::NeueStatusMeldung("Datenpflege: mehr als " + std::to_string(Eintragsgrenze) +
                             " Einträge für " + name +
                             ", die weitere Historie wird nicht geladen.");
    }
    if (fortsetzung) {
        anfrage(aktuell_, t, zuletztMs_);
        return;
    }
    voll_ = voll;
    // A subscribed title's stream sent the records of the answer's last
    // moments with it, behind it: the automatic run merges once they are
    // written (Takt), so the history meets every record the stream has of
    // the seconds it covers.
    if (Automatisch)
        if (auto titel = M::Titelsammlung.finde(aktuell_); titel && titel->Naht(1)) {
            speichernFaellig_ = true;
            wartenBisMs_ = monotonMs() + HoechstesWartenMs;
            return;
        }
    titelAbschliessen();
}

void Datenpflegelauf::merkeStroeme(clTitelDef& titel) {
    anfragen_.clear();
    for (const std::int32_t k : kursarten(titel))
        if (const Nahtstelle* n = titel.Naht(k)) anfragen_.emplace_back(k, n->anfrageGesendet());
}

void Datenpflegelauf::titelAbschliessen() {
    speichernFaellig_ = false;
    const bool voll = voll_;
    // The saved title leaves the list, whatever the save's events did.
    auto selbst = weak_from_this().lock();
    const std::string fertig = aktuell_;
    // A title gone from the list has nothing left to fill.
    bool geschrieben = true;
    bool nochmal = false;
    if (auto titel = M::Titelsammlung.finde(fertig)) {
        geschrieben = TickdatenSpeichern(*titel);
        nochmal = laeuft_ && geschrieben && !voll && luecke(*titel);
    }
    if (!laeuft_) return;  // cancelled or unloaded meanwhile
    ganz_ = ganz_ && geschrieben;
    if (nochmal) {
        nachgefragt_ = true;
        puffer_.clear();
        anfrage(fertig, historieBis_, historieBisMs_);
        return;
    }
    // A title cut at the bound did not get its whole history.
    if (ganz_ && !voll && TitelFertig) TitelFertig(fertig);
    if (ganz_ && voll && TitelBis) TitelBis(fertig, historieBis_);
    for (auto it = cAktualTitel.begin(); it != cAktualTitel.end(); ++it)
        if (gleichOhneFall(*it, fertig)) {
            cAktualTitel.erase(it);
            break;
        }
    if (cAktualTitel.empty()) {
        zeigeFortschritt(0);
        UpdateAbbruch();
    } else {
        UpdateDatenInit();
        NaechsteTickAnfrage(cAktualTitel.front(), Startdatum);
    }
}

bool Datenpflegelauf::TickdatenSpeichern(clTitelDef& TitelDef) {
    // The run's own timer must not act on a title it is writing: the save's
    // events may take longer than the answer time-out.
    struct Speichert {
        Datenpflegelauf& l;
        explicit Speichert(Datenpflegelauf& lauf) : l(lauf) { l.speichert_ = true; }
        ~Speichert() {
            l.speichert_ = false;
            l.letzteAnfrageMs_ = monotonMs();
        }
    } speichert(*this);
    status("Status: Daten speichen, bitte warten... ");
    nachrichtenLaufen();
    if (puffer_.empty()) return true;
    KeineFortschrittsanzeige keine;
    Fortschrittsanzeige& f = fortschritt ? *fortschritt : keine;
    bool ganz = true;
    for (const std::int32_t k : kursarten(TitelDef)) {
        std::size_t unentschieden = 0;
        const auto saetze = WandleTickpuffer(puffer_, k, &unentschieden);
        if (unentschieden > 0) M::NeueZaehlmeldung(M::UnentschiedeneHandelMeldung(TitelDef.Name, unentschieden));
        bool fehler = false;
        // The automatic run fills what lies before the subscription's stream;
        // the user's fills every hole its answer covers.
        // An answer cut at the bound does not reach the server's "now".
        std::optional<Nahtstelle::Anfragestand> anfrage;
        if (!voll_)
            for (const auto& [art, stand] : anfragen_)
                if (art == k) anfrage = stand;
        if (!saetze.empty())
            M::ArbeiteDatenEin(f, TitelDef, saetze, k, !Automatisch, &fehler, anfrage, pufferAbMs_);
        ganz = ganz && !fehler;
        if (k == 1 && !saetze.empty() && !fehler) merkeLetztenHandel(TitelDef, saetze.back());
    }
    status("Status: Daten wurden gespeichert.");
    nachrichtenLaufen();
    return ganz;
}

void Datenpflegelauf::merkeLetztenHandel(clTitelDef& titel, const Tickdatensatz& letzter) const {
    // The live road's state after the history's trades, as the conversion
    // left it: the last trade's price and volume, the last day's total sent.
    clTitelDef::GespeicherterHandel h;
    for (const auto& e : puffer_) {
        if (e.Kurs == -1.0f) continue;
        h.zeit = e.Zeit;
        h.kurs = e.Kurs;
        if (e.Gesamtumsatz > 0) h.gesamt = e.Gesamtumsatz;
    }
    h.volumen = letzter.Volumen;
    if (h.zeit > titel.NachgetragenerHandel.zeit) titel.NachgetragenerHandel = h;
}

std::vector<std::int32_t> Datenpflegelauf::kursarten(const clTitelDef& titel) const {
    const bool bezahlt = AktiveTitelBackfill || KursBezahlt;
    const bool brief = AktiveTitelBackfill ? titel.BidAsk : KursBrief;
    const bool geld = AktiveTitelBackfill ? titel.BidAsk : KursGeld;
    const bool openInt = AktiveTitelBackfill || KursOpenInt;
    std::vector<std::int32_t> r;
    for (const auto& [an, k] : {std::pair{bezahlt, 1}, {brief, 2}, {geld, 3}, {openInt, 4}})
        if (an) r.push_back(k);
    return r;
}

bool Datenpflegelauf::luecke(clTitelDef& titel) const {
    if (!Automatisch || liveVorAnfrage_ || nachgefragt_) return false;
    for (const std::int32_t k : kursarten(titel))
        if (const Nahtstelle* naht = titel.Naht(k);
            naht && naht->anschluss(historieBis_).art == Nahtstelle::Anschluss::Art::Nachfragen)
            return true;
    return false;
}

void Datenpflegelauf::Fehler(const std::string& text) {
    const bool automatisch = Automatisch;
    // Ended first: the running flag clears whether or not someone answers.
    UpdateAbbruch();
    if (automatisch)
        M::NeueStatusMeldung(text, true);
    else
        ZeigeMeldung(text, meldung::OK);
}

void Datenpflegelauf::UpdateAbbruch() {
    cAktualTitel.clear();
    puffer_.clear();
    wartet_ = false;
    speichernFaellig_ = false;
    M::DatenpflegeLaeuft = false;
    if (anzeige.Verstecke) anzeige.Verstecke();
    if (laeuft_) {
        laeuft_ = false;
        if (Beendet) Beendet();
    }
}

void Datenpflegelauf::UpdateDatenInit() {
    puffer_.clear();
    puffer_.reserve(10000);
    abDatum_ = 0;
    ersteAnfrage_ = true;
    wartet_ = false;
    speichernFaellig_ = false;
    voll_ = false;
    liveVorAnfrage_ = false;
    nachgefragt_ = false;
    historieBis_ = 0;
    historieBisMs_ = 0;
    abMs_ = zuletztMs_ = 0;
    ganz_ = true;
}

void Datenpflegelauf::Zeitgeber() {
    if (!laeuft_ || speichert_ || cAktualTitel.empty()) return;
    // On the monotonic clock: the hour the clocks go back must not hold a
    // lost answer for an hour more, nor the hour forward cut one short.
    const std::int64_t jetzt = monotonMs();
    const auto sekunde = [](std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); };
    if (sekunde(jetzt) - sekunde(letzteAnfrageMs_) <= ZeitlimitSekunden) return;
    letzteAnfrageMs_ = jetzt;
    std::string name = cAktualTitel.front();
    if (auto t = M::Titelsammlung.finde(name)) name = t->Name;
    M::NeueStatusMeldung("Datenpflege: keine Antwort für " + name +
                         " innerhalb von 30 Sekunden, die geladenen Daten werden verworfen.");
    cAktualTitel.pop_front();
    if (!cAktualTitel.empty()) {
        UpdateDatenInit();
        NaechsteTickAnfrage(cAktualTitel.front(), Startdatum);
    } else {
        zeigeFortschritt(0);
        UpdateAbbruch();
    }
}

void Datenpflegelauf::Takt() {
    if (!laeuft_ || speichert_) return;
    if (speichernFaellig_) {
        // What the receive loop left in the queue (it stops after 500
        // messages) may still hold them; a few seconds at most.
        if (M::EmpfangGeleert || monotonMs() >= wartenBisMs_) {
            // The server's answer holds what its stream sent behind it in
            // the same receive: all of that is in the file now.
            if (M::EmpfangGeleert)
                if (auto titel = M::Titelsammlung.finde(aktuell_)) merkeStroeme(*titel);
            titelAbschliessen();
        }
        return;
    }
    if (!wartet_) return;
    if (auto titel = M::Titelsammlung.finde(aktuell_);
        titel && !titel->LiveBegonnen() && monotonMs() < wartenBisMs_)
        return;
    NaechsteTickAnfrage(aktuell_, wartetAb_);
}

bool Datenpflegelauf::FrageAbbruch() {
    if (ZeigeMeldung("Datenpflege jetzt abbrechen?", meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    UpdateAbbruch();
    return true;
}

}  // namespace vqx::bis
