/*
 * Carries the recording's run-wide state from options to subscriptions and back. LeseOptionen
 * fills the options; StarteRealtime creates the realtime object and connects the shared receiver
 * `Empfang`, after which titles can subscribe on it. Subscribing and cancelling go through one
 * pair of functions, which keep a title's Abonniert flag and its junctions in step with the calls
 * to the object. BeendeAufzeichnung writes the caches before it ends the subscriptions and
 * disconnects the receiver. Status messages pass through one log, whose path is set anew before a
 * message.
 */
#include "taipan/modul.h"

#include <algorithm>

#include "core/bavolumen.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx::TaiPanRTModul {

void LeseOptionen() {
    auto text = [](const char* sektion, const char* schluessel, const char* vorgabe) {
        return registry::lese(AppName, sektion, schluessel, vorgabe);
    };
    auto schalter = [&](const char* sektion, const char* schluessel) {
        return leseSchalter(text(sektion, schluessel, "0"));
    };
    Optionen_t o;
    o.IndiKurseAufzeichnen = schalter("Optionen", "IndiKurseAufzeichnen");
    o.TicksZusammenfassen = schalter("Optionen", "TicksZusammenfassen");
    o.DIVOBezahlt = schalter("UmsatzFilter", "DIVOBezahlt");
    o.DIVOAndere = schalter("UmsatzFilter", "DIVOAndere");
    o.AutoDatenpflege = schalter("Optionen", "AutoDatenpflege");
    o.Markttiefe = schalter("Optionen", "Markttiefe");
    // The values are gathered in a fresh struct, so a field not read here falls back to its
    // initialiser: a second call sets AutoNeustartUhrzeit to 00:55 again.
    o.NurBAVSpeichern = schalter("Optionen", "NurBAVSpeichern");
    o.DoAutoNeustart = schalter("Optionen", "DoAutoNeustart");
    o.NeustartBackfillTage = ganzzahl32(zahlAmAnfang(text("Optionen", "NeustartBackfillTage", "1")));
    o.TickIndexBerechnen = schalter("Tick-Index", "Berechnen");
    o.TickIndexIntervall = static_cast<float>(zahlAmAnfang(text("Tick-Index", "Intervall", "2")));
    o.KomprimierteAnsicht = schalter("Optionen", "KomprimierteAnsicht");
    o.NewsSpeichern = schalter("Optionen", "NewsSpeichern");
    o.NewsAboFilter = ganzzahl32(zahlAmAnfang(text("Optionen", "NewsAboFilter", "0")));
    // The restart time belongs to the start-up with the rest of the restart
    // rules; the default stands here.
    Optionen = o;
}

// The folders, KeineBeendenFrage and the status log are left as they are; a caller that needs them
// fresh sets them itself.
void NeuerLauf() {
    Optionen = {};
    DIVOAnwendung.reset();
    RealtimeDaten.reset();
    Titelsammlung.leere();
    Katalogsammlung.clear();
    LetzterDatenempfang = LetzterLivestempel = DatenpflegeStartpunkt = OffenerDatenpflegeStart = 0;
    Aufzeichnungsluecken = {};
    DatenpflegeWarteschlange.clear();
    OffeneTitelenden.clear();
    DatenpflegeLaeuft = ManuelleDatenpflegeLaeuft = false;
    WartendeTitel.clear();
    // Both sets hold bare addresses that own nothing. Left filled, a new title allocated at an old
    // address would count as pending or held.
    WartendeTitelMenge.clear();
    GehalteneTitel.clear();
    DatenCacheTimerIntervall = 100;
    KurseProSekundeSmooth = 0;
    Hauptfenster = {};
    // Assigned in place, so the address StarteRealtime hands out stays the same over runs.
    Empfang = RealtimeEmpfang{};
    TitellisteNichtGeladen = false;
}

// The spelling that came first stays, and entries keep the order in which they were added.
void MerkeKatalog(const std::string& katalog) {
    if (std::none_of(Katalogsammlung.begin(), Katalogsammlung.end(),
                     [&](const std::string& k) { return gleichOhneFall(k, katalog); }))
        Katalogsammlung.push_back(katalog);
}

Statusprotokoll& Protokoll() {
    static Statusprotokoll protokoll;
    return protokoll;
}

namespace {
// The log at its file in the program folder as that stands now.
Statusprotokoll& protokollMitDatei() {
    auto& p = Protokoll();
    const std::string ordner = Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
    p.setzeDatei(ordner + "TaiPanRTLog.txt");
    return p;
}
}  // namespace

void NeueStatusMeldung(const std::string& text, bool fett) { protokollMitDatei().NeueStatusMeldung(text, fett); }

void NeueZaehlmeldung(const std::string& text) { protokollMitDatei().NeueZaehlmeldung(text); }

// The sign is both input and result: a second call for the same trade would already start from the
// sign the first one left.
float ErmittleBAVolumen(clTitelDef& t) {
    const BAVolumenEingabe e{t.LastPrice, t.LastVol,   t.BidPrice,  t.AskPrice,
                             t.VorigerLast, t.VorigerBid, t.VorigerAsk, t.VorigesMDVorzeichen};
    const auto r = KlassifiziereBAVolumen(e);
    t.VorigesMDVorzeichen = r.vorzeichen;
    return r.volumen;
}

// The title's own flag is enough by itself; the general option reaches only titles that also take
// bid and ask.
bool IstMarkttiefeAktiv(const clTitelDef& t) {
    return t.MarktTiefeSpeichern || (Optionen.Markttiefe && t.BidAsk);
}

void AbonniereKurse(clTitelDef& t) {
    if (!t.Aktiv() || !RealtimeDaten) return;
    // Cancel first: the other way round, the new subscription would be ended at once and Abonniert
    // left false.
    schritt([&] { KuendigeTitel(*RealtimeDaten, t); });
    schritt([&] { AbonniereTitel(*RealtimeDaten, t); });
}

void AbonniereTitel(taipan::TPRealtime& rt, clTitelDef& t) {
    // Before the call: the object may deliver from the moment it subscribes.
    t.Abonniert = false;
    t.NeuesAbo();
    // The sign carries the depth choice: title 123 is subscribed as 123 with market depth and as
    // -123 without. KuendigeTitel passes the plain number in both cases.
    rt.Abonniere(IstMarkttiefeAktiv(t) ? t.SymbolNr : -t.SymbolNr, t.BidAsk);
    // Set after the call has returned, so an exception leaves the title marked as not subscribed.
    t.Abonniert = true;
}

void KuendigeTitel(taipan::TPRealtime& rt, clTitelDef& t) {
    t.Abonniert = false;
    t.NeuesAbo();
    rt.BeendeAbo(t.SymbolNr);
}

void KuendigeAlleTitel(taipan::TPRealtime& rt) {
    for (const auto& t : Titelsammlung.reihe()) {
        t->Abonniert = false;
        t->NeuesAbo();
    }
    rt.BeendeAlle();
}

void StarteRealtime() {
    if (!DIVOAnwendung) return;
    RealtimeDaten = DIVOAnwendung->NeuesRealtime();
    RealtimeDaten->Verbinde(&Empfang);
}

// The caches are written even when no realtime object exists. RealtimeDaten itself is kept; only
// its receiver is taken away.
void BeendeAufzeichnung() {
    schritt([] { SchreibeAlleTickCaches(); });
    if (RealtimeDaten) {
        schritt([] { KuendigeAlleTitel(*RealtimeDaten); });
        schritt([] { RealtimeDaten->Verbinde(nullptr); });
    }
}

}  // namespace vqx::TaiPanRTModul
