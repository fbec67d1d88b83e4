// The main window's handlers of the realtime object's events, as plain code:
// every widget effect goes through the Hauptfenster hooks.
#include <algorithm>
#include <cmath>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

float mal(float x, double f) { return static_cast<float>(x * f); }

void monitor(const clTitelDef& t, std::int32_t k, float kurs, float volumen, double zeit, bool nichtGespeichert) {
    if (Hauptfenster.Protokolleintrag)
        schritt([&] { Hauptfenster.Protokolleintrag(t, k, t.SymbolNr, kurs, volumen, zeit, nichtGespeichert); });
}

// A volume no record can carry (NaN, an infinity): the tick is dropped
// before anything counts or keeps it.
bool ohneVolumen(float volumen) { return !std::isfinite(volumen); }

// Zero-volume merging: false when the tick is merged away.
bool behalten(const clTitelDef& t, float volumen, double letztes, float vorher, float kurs, double zeit) {
    if (!t.DoNullVolTicksZusammenfassen(volumen)) return true;
    if (std::fabs(letztes - zeit) >= 0.0000005) return true;
    return std::fabs(static_cast<float>(vorher - kurs)) >= mal(kurs, 0.000001);
}

}  // namespace

double VervollstaendigeZeit(double zeit) {
    if (zeit >= 1.0) return zeit;
    const double jetzt = oleJetzt();
    const double heute = std::floor(jetzt);
    const double tageszeit = jetzt - heute;
    if (zeit > 15.0 / 24.0 && tageszeit < 9.0 / 24.0) return heute - 1 + zeit;
    if (zeit < 0.01 && tageszeit > 0.99) return heute + 1 + zeit;
    return heute + zeit;
}

bool InDieZukunftErgaenzt(double zeit, double vervollstaendigt) {
    return zeit < 1.0 && vervollstaendigt > oleJetzt() + 1.0 / 24.0;
}

namespace {

// `gestempelt`: a stamp was taken since the answer.
void entscheide(OffenesTitelende ende, bool gestempelt) {
    const std::int64_t quelleMs = Empfang.quellzeit.rahmen().jetztMs;
    // The running time is the source's clock as its stamps showed it before
    // the answer: where the source's clock was set back since, the answer
    // ends at the step's earlier moment and the running time has not
    // followed. It speaks for the answer only where one of the source's own
    // instants after it keeps to it: the answer's end, or a stamp taken since
    // (a stamp behind it waits until the running time follows the step).
    const std::int64_t vorlaufMs = std::llround(Empfang.quellzeit.grenzen().vorlaufSekunden * 1000);
    if (quelleMs <= 0 || (!gestempelt && ende.antwortBisMs < quelleMs - vorlaufMs)) {
        // Past the bound the title's gap just stays open: the next back-fill asks it again.
        if (OffeneTitelenden.size() < 4096) OffeneTitelenden.push_back(std::move(ende));
        return;
    }
    // The source's time now, not the subscription's: a stream that began
    // before the end is not told apart from one after it, so such a title is
    // asked again from the end rather than left with a stretch nobody asked.
    if (quelleMs <= unixMsAusOle(ende.fensterEnde)) {
        if (ende.fertig) schritt([&] { ende.fertig(); });
        return;
    }
    if (ende.bis) schritt([&] { ende.bis(ende.fensterEnde); });
    for (const double s : DatenpflegeWarteschlange)
        if (std::fabs(s - ende.fensterEnde) < 0.001 / 86400.0) return;
    DatenpflegeWarteschlange.push_back(ende.fensterEnde);
    NeueStatusMeldung(
        "Datenpflege ab " + datumZeitText(ende.fensterEnde) + " beauftragt (Warteschlange)", false);
}

}  // namespace

void EntscheideTitelende(OffenesTitelende ende) { entscheide(std::move(ende), false); }

void EntscheideOffeneTitelenden() {
    if (Empfang.quellzeit.rahmen().jetztMs <= 0) return;
    auto offen = std::move(OffeneTitelenden);
    OffeneTitelenden.clear();
    for (auto& e : offen) entscheide(std::move(e), true);
}

void RealtimeEmpfang::zaehle() {
    Tickzaehler += 1;
    if (Hauptfenster.Tickzaehler) schritt([&] { Hauptfenster.Tickzaehler(Tickzaehler); });
}

void RealtimeEmpfang::empfangen(double zeit, std::int32_t nr, bool bekannt) {
    LetzterDatenempfang = oleJetzt();
    // Where a gap begins: only a stamp the stream keeps to (stamps a day
    // ahead from one title, of a title nobody asked for or completed into the
    // future would make history be asked from where the server has nothing
    // yet).
    const double stempel = VervollstaendigeZeit(zeit);
    using H = Quellzeit::Herkunft;
    const H herkunft = !bekannt ? H::UnbekannterTitel
                       : InDieZukunftErgaenzt(zeit, stempel) ? H::InDieZukunftErgaenzt
                                                              : H::Titel;
    if (quellzeit.nimm(stempel, static_cast<std::uint64_t>(static_cast<std::uint32_t>(nr)),
                       herkunft)) {
        LetzterLivestempel = quellzeit.stand();
        if (!OffeneTitelenden.empty()) EntscheideOffeneTitelenden();
    }
    empfangen_ = true;
}

void RealtimeEmpfang::Bezahlt(std::int32_t nr, float kurs, float volumen, double zeit) {
    auto t = Titelsammlung.finde(nr);
    empfangen(zeit, nr, t != nullptr);
    if ((Optionen.DIVOBezahlt && volumen == 0) || ohneVolumen(volumen)) return;
    zaehle();
    if (!t) return;
    t->VorigerLast = t->LastPrice > 0 ? t->LastPrice : kurs;
    t->LastPrice = kurs;
    t->LastVol = volumen;
    const double z = VervollstaendigeZeit(zeit);
    if (!behalten(*t, volumen, t->LetztesDatumBezahlt, t->VorigerLast, kurs, z)) {
        monitor(*t, kursart::Bezahlt, kurs, volumen, z, true);
        return;
    }
    monitor(*t, kursart::Bezahlt, kurs, volumen, z, false);
    if (t->BidAsk) SpeichereTickImCache(t, kursart::BAVolumen, kurs, volumen, z);
    t->LetztesDatumBezahlt = z;
    SpeichereTickImCache(t, kursart::Bezahlt, kurs, volumen, z);
}

void RealtimeEmpfang::quote(bool brief, std::int32_t nr, float kurs, float volumen, double zeit) {
    auto t = Titelsammlung.finde(nr);
    empfangen(zeit, nr, t != nullptr);
    if ((Optionen.DIVOAndere && volumen == 0) || ohneVolumen(volumen)) return;
    float& preis = brief ? (t ? t->AskPrice : kurs) : (t ? t->BidPrice : kurs);
    if (t) {
        float& vorher = brief ? t->VorigerAsk : t->VorigerBid;
        vorher = preis > 0 ? preis : kurs;
        preis = kurs;
    }
    if (Optionen.NurBAVSpeichern) return;
    zaehle();
    if (!t) return;
    const std::int32_t k = brief ? kursart::Brief : kursart::Geld;
    const double z = VervollstaendigeZeit(zeit);
    double& letztes = brief ? t->LetztesDatumBrief : t->LetztesDatumGeld;
    if (!behalten(*t, volumen, letztes, brief ? t->VorigerAsk : t->VorigerBid, kurs, z)) {
        monitor(*t, k, kurs, volumen, z, true);
        return;
    }
    monitor(*t, k, kurs, volumen, z, false);
    SpeichereTickImCache(t, k, kurs, volumen, z);
    letztes = z;
}

void RealtimeEmpfang::Brief(std::int32_t nr, float kurs, float volumen, double zeit) { quote(true, nr, kurs, volumen, zeit); }
void RealtimeEmpfang::Geld(std::int32_t nr, float kurs, float volumen, double zeit) { quote(false, nr, kurs, volumen, zeit); }

void RealtimeEmpfang::tiefe(bool brief, std::int32_t ebene, std::int32_t nr, float kurs, float volumen, double zeit) {
    if (ohneVolumen(volumen)) return;
    auto t = Titelsammlung.finde(nr);
    // A tick without its title is counted once it passed the filters.
    if (t && !((Optionen.Markttiefe || t->MarktTiefeSpeichern) && t->BidAsk)) return;
    zaehle();
    if (!t) return;
    const double z = VervollstaendigeZeit(zeit);
    const std::int32_t k = brief ? kursart::BriefTiefe(ebene) : kursart::GeldTiefe(ebene);
    monitor(*t, k, kurs, volumen, z, false);
    SpeichereTickImCache(t, k, kurs, volumen, z);
}

void RealtimeEmpfang::BriefMT(std::int32_t e, std::int32_t nr, float kurs, float volumen, double zeit) {
    tiefe(true, e, nr, kurs, volumen, zeit);
}
void RealtimeEmpfang::GeldMT(std::int32_t e, std::int32_t nr, float kurs, float volumen, double zeit) {
    tiefe(false, e, nr, kurs, volumen, zeit);
}

void RealtimeEmpfang::IndiKurs(std::int32_t nr, float kurs, float volumen, double zeit) {
    if (!Optionen.IndiKurseAufzeichnen) return;
    auto t = Titelsammlung.finde(nr);
    empfangen(zeit, nr, t != nullptr);
    if (ohneVolumen(volumen)) return;
    zaehle();
    if (!t) return;
    const double z = VervollstaendigeZeit(zeit);
    const float v = volumen < 0 ? volumen : 0.0f;
    monitor(*t, kursart::Bezahlt, kurs, v, z, false);
    SpeichereTickImCache(t, kursart::Bezahlt, kurs, v, z);
}

void RealtimeEmpfang::Status(std::int32_t status) {
    auto piep = [] {
        if (Hauptfenster.Piep) schritt([] { Hauptfenster.Piep(); });
    };
    auto nachVorn = [] {
        if (Hauptfenster.NachVorn) schritt([] { Hauptfenster.NachVorn(); });
    };
    auto warnung = [&](const std::string& text) {
        const bool sichtbar = Hauptfenster.OfflineWarnungSichtbar && Hauptfenster.OfflineWarnungSichtbar();
        if (!sichtbar) nachVorn();
        if (Hauptfenster.ZeigeOfflineWarnung) schritt([&] { Hauptfenster.ZeigeOfflineWarnung(text); });
    };
    const std::string nr = std::to_string(status);
    switch (status) {
        case -1:
        case -4:
            piep();
            NeueStatusMeldung("Tai-Pan RT meldet Status " + nr + " (Verbindungsabbruch)", true);
            LastRealtimeStatus = -1;
            warnung("Achtung: Tai-Pan RT ist offline!\r\nEs werden keine Daten aufgezeichnet!");
            return;
        case -3:
            piep();
            NeueStatusMeldung("Tai-Pan RT meldet Status " + nr + " (Verbindungsabbruch)", true);
            LastRealtimeStatus = -3;
            warnung(
                "Achtung: Tai-Pan RT ist offline!\r\nEs werden keine Daten aufgezeichnet\r\n(automatische "
                "Neuverbindung von\r\nTai-Pan RT ist deaktiviert)!");
            return;
        case -5:
            piep();
            NeueStatusMeldung("Tai-Pan RT meldet Status " + nr + " (Serverwechsel)", true);
            LastRealtimeStatus = -5;
            warnung("Achtung: Der Server von Tai-Pan RT wird umgeschaltet!\r\nEs werden keine Daten aufgezeichnet.");
            return;
        case 0: break;
        default: return;
    }

    if (Hauptfenster.VersteckeOfflineWarnung) schritt([] { Hauptfenster.VersteckeOfflineWarnung(); });
    NeueStatusMeldung(LastRealtimeStatus == 0 ? "Verbindung zu Tai-Pan Realtime hergestellt"
                                              : "Tai-Pan RT meldet Status 0 (Feed online)",
                      true);
    if (LastRealtimeStatus != 0) {
        // The live stream resumes on a new connection: its junctions are
        // taken anew from what it brings, what was missed is history's.
        for (const auto& t : Titelsammlung.reihe())
            if (t->Abonniert) t->NeuesAbo();
    }
    LastRealtimeStatus = 0;
    const double jetzt = oleJetzt();
    // Only a connection that was up in this run comes back: the stored end of
    // the last recording, which the maintenance at start sets, is the start's
    // gap, not a lost connection's. How long nothing came is the PC's to say;
    // where the gap begins, the server's: history is asked for by its stamps.
    if (empfangen_ && LetzterDatenempfang > 0 && jetzt - LetzterDatenempfang > 1.0 / 86400.0 &&
        LetzterLivestempel > 0 && Optionen.AutoDatenpflege) {
        nachVorn();
        Aufzeichnungsluecken.oeffneLuecke(LetzterLivestempel);
        if (ManuelleDatenpflegeLaeuft) {
            if (DatenpflegeWarteschlange.empty()) {
                DatenpflegeWarteschlange.push_back(LetzterLivestempel - 10.0 / 1440.0);
                NeueStatusMeldung("Datenpflege nach Verbindungsabbruch beauftragt (Warteschlange)", false);
            }
            NeueStatusMeldung("Datenpflege ab " + datumZeitText(DatenpflegeWarteschlange.front()) +
                                  " wird nach der manuellen Datepflege gestartet",
                              false);
        } else {
            NeueStatusMeldung("Datenpflege nach Verbindungsabbruch beauftragt", false);
            DatenpflegeStartpunkt = LetzterLivestempel - 10.0 / 1440.0;
            if (OffenerDatenpflegeStart > 0 && OffenerDatenpflegeStart < DatenpflegeStartpunkt)
                DatenpflegeStartpunkt = OffenerDatenpflegeStart;
            const bool sichtbar = Hauptfenster.DatenpflegeFensterSichtbar && Hauptfenster.DatenpflegeFensterSichtbar();
            if (sichtbar || DatenpflegeLaeuft) {
                NeueStatusMeldung("Laufende Datenpflege wird abgebrochen (und neu gestartet)", false);
                if (Hauptfenster.DatenpflegeAbbrechen) schritt([] { Hauptfenster.DatenpflegeAbbrechen(); });
            }
            if (Hauptfenster.ArmeDatenpflegeZeitgeber) schritt([] { Hauptfenster.ArmeDatenpflegeZeitgeber(1000); });
        }
    }
    LetzterDatenempfang = jetzt;
    empfangen_ = true;
}

}  // namespace vqx::TaiPanRTModul
