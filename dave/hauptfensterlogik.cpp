#include "dave/hauptfensterlogik.h"

#include <cmath>

#include "core/einstellungen/einstellungen.h"
#include "core/start.h"
#include "dave/datenpflege.h"
#include "dave/modul.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::dave {

namespace M = DaveModul;

namespace {

constexpr const char* kOfflineText =
    "Achtung: Keine Verbindung zum sino Server!\r\nEs werden keine Daten aufgezeichnet!";
constexpr const char* kNeustartProgramm = "VQXIBAutoNeustart.exe";

// Whole seconds of the time of day.
long long tagessekunde(double ole) { return std::llround(oleTagesanteil(ole) * 86400.0); }

}  // namespace

Dave_HauptfensterLogik::Dave_HauptfensterLogik(Dave_HauptfensterAnsicht& ansicht,
                                               std::unique_ptr<SinoSocket> socket)
    : ansicht_(ansicht), sock_(socket ? std::move(socket) : NeuerTcpSocket()) {
    sock_->setzeEreignisse(this);
    M::SetzeHauptfenster(this);
    StarteNeustartProgramm = [] {
        const std::string ordner = M::Programmordner.empty() ? programmOrdner() : M::Programmordner;
        return start::StarteNeustartProgramm(ordner, kNeustartProgramm, M::KeineBeendenFrage,
                                             false);
    };
}

Dave_HauptfensterLogik::~Dave_HauptfensterLogik() {
    sock_->setzeEreignisse(nullptr);
    if (M::Hauptfenster() == this) M::SetzeHauptfenster(nullptr);
}

void Dave_HauptfensterLogik::Lade() {
    M::Positionstitel.clear();
    Startzeitpunkt = oleJetzt();
}

// ---- Events of the realtime socket --------------------------------------------------------

void Dave_HauptfensterLogik::Verbunden() {
    schritt([&] { sock_->SendData(ciZeile(kRevRealtime, kNameRealtime)); });
    if (VerbindungVerlorenUm) {
        VerbindungVerlorenUm.reset();
        ansicht_.SetzeEchoZeitgeber(false);
        schritt([&] { VerarbeiteNeuverbindung(); });
    }
}

void Dave_HauptfensterLogik::DatenEingang() {
    std::string daten;
    schritt([&] { daten = sock_->GetData(); });
    rahmen_.fuettere(daten,
                     [this](std::string_view zeile) { schritt([&] { VerarbeiteZeile(zeile); }); });
}

void Dave_HauptfensterLogik::VerarbeiteZeile(std::string_view zeile) {
    if (istKurszeile(zeile)) {
        WerteKurszeileAus(zeile);
    } else if (istPositionszeile(zeile)) {
        if (M::Optionen.KontenDatenAufzeichnen) WertePositionszeileAus(zeile);
    } else if (istFehlerzeile(zeile)) {
        M::NeueStatusMeldung(fehlertext(zeile));
    } else if (istInfozeile(zeile)) {
        M::NeueStatusMeldung(infotext(zeile));
        schritt([&] { sock_->SendData(apiformatZeile()); });
        if (M::Optionen.KontenDatenAufzeichnen) schritt([] { M::SetzePositionsUpdates(); });
    }
}

void Dave_HauptfensterLogik::Geschlossen() {
    ansicht_.Signalton();
    schritt([&] { sock_->Close(); });
    rahmen_.leere();
    // Without the connection no title is subscribed any more.
    for (const auto& t : M::Titelsammlung.reihe()) t->AboBeendet();
    if (ansicht_.OfflineWarnungSichtbar()) return;
    // Once per loss, as its return is: the log tells how long nothing came.
    M::NeueStatusMeldung("Verbindung zum Server unterbrochen", true);
    schritt([&] { ansicht_.HoleNachVorn(); });
    ansicht_.ZeigeOfflineWarnung(kOfflineText);
    VerbindungVerlorenUm = gelaufenMs();
    ansicht_.SetzeEchoZeitgeber(true);
}

void Dave_HauptfensterLogik::Fehler(int nummer, const std::string& beschreibung) {
    M::NeueStatusMeldung("Socket-Fehler " + std::to_string(nummer) + ": " + beschreibung);
}

// ---- Quote and position lines --------------------------------------------------------------

void Dave_HauptfensterLogik::WerteKurszeileAus(std::string_view zeile) {
    // Read in place; only a symbol or exchange with characters above 127 is
    // converted for the lookup.
    Kurszeilenfelder z;
    if (!leseKurszeile(zeile, z) || z.Symbol.empty() || z.Exchange.empty()) return;
    std::string symbolText, boerseText;
    std::string_view symbol = z.Symbol, boerse = z.Exchange;
    if (hatAnsiZeichen(symbol)) symbol = symbolText = alsText(symbol);
    if (hatAnsiZeichen(boerse)) boerse = boerseText = alsText(boerse);
    auto titel = M::Titelsammlung.finde(symbol, boerse);
    // A title that is switched off takes no ticks, even when the server still sends them.
    if (!titel || !titel->Aktiv()) return;
    clTitelobjekt& t = *titel;

    double zeit;
    std::optional<std::int64_t> augenblick;
    if (z.TimeGesetzt) {
        zeit = ortszeitAusMillisekunden(z.Time) + t.ZeitKorrektur;
        augenblick = augenblickAusMillisekunden(z.Time);
    } else {
        // Without the server's time the arrival is the best stamp there is.
        zeit = jetzt() + t.ZeitKorrektur;
        if (!ohneZeitGemeldet_) {
            ohneZeitGemeldet_ = true;
            M::NeueStatusMeldung("Kurszeile ohne Zeitangabe von sino MX-PRO (" + std::string(symbol) +
                                 ", " + std::string(boerse) + "): es gilt die Ankunftszeit");
        }
    }
    if (t.StartZeit != 0 && tagessekunde(zeit) < tagessekunde(t.StartZeit)) return;
    if (z.Price <= 0 && !t.NegativeWerteErlaubt) return;
    if (z.Size <= 0 && t.KeinNullVolumen) return;

    auto vorige = [](float& voriger, float aktuell, float neu) {
        voriger = aktuell == Leerwert ? neu : aktuell;
    };
    if (z.Type == "LAST") {
        vorige(t.VorigerLast, t.LastPrice, z.Price);
        t.LastPrice = z.Price;
        t.LastVol = z.Size;
        VerarbeiteTickBezahlt(t, zeit, augenblick);
    } else if (z.Type == "BID") {
        vorige(t.VorigerBid, t.BidPrice, z.Price);
        t.BidPrice = z.Price;
        t.BidVol = z.Size;
        VerarbeiteTickGeld(t, zeit, augenblick);
    } else if (z.Type == "ASK") {
        vorige(t.VorigerAsk, t.AskPrice, z.Price);
        t.AskPrice = z.Price;
        t.AskVol = z.Size;
        VerarbeiteTickBrief(t, zeit, augenblick);
    } else if ((z.Type == "L2ASK" || z.Type == "L2BID") && z.Rank >= 0) {
        if (z.Rank >= M::kursart::Tiefenraenge) {
            // A server may send any rank: every one would be a file of its own.
            if (!tiefeGemeldet_) {
                tiefeGemeldet_ = true;
                M::NeueStatusMeldung("Markttiefe: Rang " + std::to_string(z.Rank) + " von " +
                                     std::string(symbol) + " (" + std::string(boerse) +
                                     ") wird nicht aufgezeichnet; aufgezeichnet werden die "
                                     "Ränge 0 bis " +
                                     std::to_string(M::kursart::Tiefenraenge - 1) +
                                     ", tiefere nicht");
            }
            return;
        }
        const std::int32_t art =
            z.Type == "L2ASK" ? M::kursart::BriefTiefe(z.Rank) : M::kursart::GeldTiefe(z.Rank);
        // Depth counts also while the pause holds it back.
        const bool pause = PruefeAufzeichnungspause(t);
        Kurszaehler += 1;
        schritt([&] { ansicht_.Protokolleintrag(t, art, zeit, z.Price, z.Size, pause); });
        if (!pause) M::SchreibeTick(t, art, zeit, z.Price, z.Size);
    }
}

double Dave_HauptfensterLogik::jetzt() const {
    // The local offset is asked for once a second; the fraction of the
    // second comes from the clock itself, so arrival stamps keep their
    // milliseconds.
    const auto nun = uhr().jetzt();
    const auto sekunde = std::chrono::floor<std::chrono::seconds>(nun);
    if (sekunde.time_since_epoch().count() != jetztSekunde_) {
        jetztSekunde_ = sekunde.time_since_epoch().count();
        jetztOle_ = oleJetzt() - std::chrono::duration<double>(nun - sekunde).count() / 86400.0;
    }
    return jetztOle_ + std::chrono::duration<double>(nun - sekunde).count() / 86400.0;
}

void Dave_HauptfensterLogik::tick(clTitelobjekt& t, std::int32_t art, double zeit, float kurs,
                                  float vol, bool filter, std::optional<std::int64_t> augenblick) {
    M::LetzteTickzeit = jetzt();
    M::LetzteTickGelaufenMs = gelaufenMs();
    // Where a gap begins: only a stamp the stream keeps to (lines of one
    // title stamped a day ahead would have every title asked from tomorrow).
    // A stamp before the stream confirmed the first (a quiet title's old
    // trade, one line alone, says nothing of the platform's time now)
    // replaces no stored end the start took; where there is none it is the
    // start (a stop right after the first ticks still leaves an end).
    if (M::Quellzeitlauf.nimm(zeit - t.ZeitKorrektur, reinterpret_cast<std::uintptr_t>(&t),
                              Quellzeit::Herkunft::Titel, augenblick) &&
        (M::Quellzeitlauf.bestaetigt() || M::LetzterLivestempel == 0)) {
        M::LetzterLivestempel = M::Quellzeitlauf.stand();
        if (ohneKurs_) {
            // The first tick after a connection lost before any came: the
            // gap reaches back from its stamp as long as the titles have
            // been subscribed (the platform's stamp, the PC's measure of time
            // passed), and a back-fill asks for it.
            const double ab = oleVerschoben(
                M::LetzterLivestempel, -static_cast<double>(monotonMs() - ohneKursSeitMonotonMs_) / 1000.0);
            ohneKurs_ = false;
            M::Aufzeichnungsstand.oeffneLuecke(ab);
            if (!M::StarteAutoDatenpflege(ab))
                M::NeueStatusMeldung(
                    "Achtung: Datenlücke gflls. durch manuelle Datenpflege beseitigen!");
        }
    }
    if (filter && vol == 0) return;
    const bool pause = PruefeAufzeichnungspause(t);
    schritt([&] { ansicht_.Protokolleintrag(t, art, zeit, kurs, vol, pause); });
    if (pause) return;
    Kurszaehler += 1;
    if (art == M::kursart::Bezahlt && t.BidAsk)
        M::SchreibeTick(t, M::kursart::BAVolumen, zeit, kurs, vol);
    M::SchreibeTick(t, art, zeit, kurs, vol);
}

void Dave_HauptfensterLogik::VerarbeiteTickBezahlt(clTitelobjekt& t, double zeit,
                                                   std::optional<std::int64_t> augenblick) {
    tick(t, M::kursart::Bezahlt, zeit, t.LastPrice, t.LastVol, M::Optionen.DaveBezahlt, augenblick);
    // The stream began after the history that waits for it.
    if (t.HistorieVorDemStrom && t.Naht(M::kursart::Bezahlt).liveBegonnen()) M::PlaneAnschlussdatenpflege();
}
void Dave_HauptfensterLogik::VerarbeiteTickBrief(clTitelobjekt& t, double zeit,
                                                 std::optional<std::int64_t> augenblick) {
    tick(t, M::kursart::Brief, zeit, t.AskPrice, t.AskVol, M::Optionen.DaveAndere, augenblick);
}
void Dave_HauptfensterLogik::VerarbeiteTickGeld(clTitelobjekt& t, double zeit,
                                                std::optional<std::int64_t> augenblick) {
    tick(t, M::kursart::Geld, zeit, t.BidPrice, t.BidVol, M::Optionen.DaveAndere, augenblick);
}

bool Dave_HauptfensterLogik::PruefeAufzeichnungspause(const clTitelobjekt& t) const {
    if (!t.AufzeichnungspauseVerwenden) return false;
    const long long start = tagessekunde(M::Optionen.KeineAufzeichungStart);
    const long long ende = tagessekunde(M::Optionen.KeineAufzeichungEnde);
    if (start == ende) return false;
    const long long sekunde = tagessekunde(jetzt());
    if (start < ende) return sekunde >= start && sekunde <= ende;
    return sekunde >= start || sekunde <= ende;  // across midnight
}

void Dave_HauptfensterLogik::WertePositionszeileAus(std::string_view zeile) {
    Positionszeile p;
    if (!lesePositionszeile(zeile, p) || p.Name.empty()) return;
    const std::string schluessel = Titelsammlung_t::Vergleichsform("#" + p.Name + "#" + p.Account);
    auto it = M::Positionstitel.find(schluessel);
    if (it == M::Positionstitel.end()) {
        if (M::Positionstitel.size() >= M::HoechstePositionstitel) {
            if (!positionenGemeldet_) {
                positionenGemeldet_ = true;
                M::NeueStatusMeldung("Kontodaten: mehr als " +
                                     std::to_string(M::HoechstePositionstitel) +
                                     " Positionen, die Position von " + p.Name + " (" + p.Account +
                                     ") und weitere werden nicht aufgezeichnet");
            }
            return;
        }
        it = M::Positionstitel.emplace(schluessel, nullptr).first;
    }
    auto& titel = it->second;
    if (!titel) {
        titel = std::make_shared<clTitelobjekt>();
        titel->setzeAktiv(true);
        titel->Symbol = M::BereinigeDateiname(p.Name);
        titel->Börsenplatz = p.Account;
        titel->Katalog = "Kontodaten";
    }
    M::SchreibeTick(*titel, M::kursart::Bezahlt, oleJetzt(), static_cast<float>(p.NetPos), 0);
}

// ---- Timers ------------------------------------------------------------------------------------

bool AusserhalbZwangstrennung(double uhrzeit, double start, double ende) {
    const long long t = tagessekunde(uhrzeit);
    const long long s = tagessekunde(start);
    const long long e = tagessekunde(ende);
    // Equal times would otherwise read as a window round the clock and block
    // every attempt all day.
    if (s == e) return true;
    if (e > s) return t < s || t > e;
    return t < s && t > e;  // across midnight
}

void Dave_HauptfensterLogik::Zeitgeber_Timer() {
    if (ZeitgeberBeschaeftigt) return;
    ZeitgeberBeschaeftigt = true;
    struct Frei {
        bool& flag;
        ~Frei() { flag = false; }
    } frei{ZeitgeberBeschaeftigt};

    // The start's back-fill that found the platform unreachable runs once it is reached.
    if (M::DatenpflegeDesStartsOffen && sock_->State() == sockzustand::Verbunden)
        schritt([] { M::StarteDatenpflegeDesStarts(true); });
    const double jetzt = oleJetzt();
    if (tagessekunde(jetzt) % 10 != 0) return;
    schritt([] { M::UTCVersatz = M::ErmittleUTCVersatz(); });
    const M::Optionen_t& o = M::Optionen;
    if (!o.DaveReconnect) return;

    if (sock_->State() != sockzustand::Verbunden) {
        if (!AusserhalbZwangstrennung(jetzt, o.DaveTrennStart, o.DaveTrennEnde)) {
            Verbindungsversuche = 0;
            return;
        }
        if (Verbindungsversuche >= MaxVerbindungsversuche) return;
        if (o.DaveAutoLogin) schritt([] { M::StarteAutoLogin(); });
        rahmen_.leere();
        schritt([] { M::VerbindeMitServer(); });
        if (sock_->State() == sockzustand::Verbunden) schritt([] { M::AktiviereAlleTitel(); });
        ++Verbindungsversuche;
        return;
    }

    if (!o.DaveAutoLogin) return;
    if (LetzterLogin == 0) {
        LetzterLogin = jetzt;
        return;
    }
    // Once a day, after the window has ended: the platform shows its login
    // dialog again after the forced disconnection. The date counts too, so
    // a program started after the window waits for the next day's.
    if (tagessekunde(o.DaveTrennStart) == tagessekunde(o.DaveTrennEnde)) return;
    const double endeHeute =
        static_cast<double>(oleTage(jetzt)) + tagessekunde(o.DaveTrennEnde) / 86400.0;
    if (jetzt > endeHeute && LetzterLogin < endeHeute) {
        schritt([] { M::StarteAutoLogin(); });
        LetzterLogin = jetzt;
    }
}

void Dave_HauptfensterLogik::EchoZeitgeber_Timer() {
    if (!VerbindungVerlorenUm) {
        ansicht_.SetzeEchoZeitgeber(false);
        return;
    }
    const std::int64_t gelaufen = gelaufenMs();
    if (gelaufen - *VerbindungVerlorenUm < 10000) return;
    VerbindungVerlorenUm = gelaufen;
    schritt([&] {
        if (sock_->State() != sockzustand::Geschlossen) sock_->Close();
    });
    rahmen_.leere();
    // The connect event goes on; a refused attempt reports through the error event.
    schritt([&] { sock_->Connect(M::DaveIPAdr, M::DavePort); });
}

void Dave_HauptfensterLogik::TickzaehlerTimer_Timer() {
    TitelInfoAktualisieren(true);
    const double jetzt = oleJetzt();
    if (jetzt - LetzteSicherung > kMinute) {
        LetzteSicherung = jetzt;
        schritt([] { M::SpeichereAufzeichnungsende(); });
    }
    leseBriefkasten();
}

// A second start's "/Quit" or "/Restart", as rec_ib's main loop reads them.
void Dave_HauptfensterLogik::leseBriefkasten() {
    if (beendenAngefordert_) return;
    bool beenden = false, neustart = false;
    schritt([&] {
        beenden = zahlAmAnfang(IBModul::LeseRegistry(M::AppName, "Kommando", "DoQuit", "0")) != 0;
    });
    schritt([&] {
        neustart = zahlAmAnfang(IBModul::LeseRegistry(M::AppName, "Kommando", "Restart", "0")) != 0;
    });
    if (beenden) {
        schritt([] { IBModul::LoescheRegistry(M::AppName, "Kommando", "DoQuit"); });
        M::NeueStatusMeldung(
            "VQX wird durch Kommando /Quit beendet (" + datumZeitText(oleJetzt()) + ")", true);
        beendenAngefordert_ = true;
        ansicht_.Entlade();
        return;
    }
    if (!neustart) return;
    schritt([] { IBModul::LoescheRegistry(M::AppName, "Kommando", "Restart"); });
    M::NeueStatusMeldung(
        "VQX wird durch Kommando /Restart neu gestartet (" + datumZeitText(oleJetzt()) + ")", true);
    bool gestartet = false;
    schritt([&] { gestartet = StarteNeustartProgramm && StarteNeustartProgramm(); });
    if (gestartet) {
        beendenAngefordert_ = true;
        ansicht_.Entlade();
        return;
    }
    if (!neustartFehltGemeldet_) {
        neustartFehltGemeldet_ = true;
        M::NeueStatusMeldung(
            std::string("Kein Neustart von VQX möglich (Datei '") + kNeustartProgramm + "' fehlt).",
            true);
    }
}

void Dave_HauptfensterLogik::TitelInfoAktualisieren(bool nurTickRate) {
    if (!nurTickRate) {
        AnzahlAktiv = AnzahlBidAsk = 0;
        for (const auto& t : M::Titelsammlung.reihe())
            if (t->Aktiv()) {
                ++AnzahlAktiv;
                if (t->BidAsk) ++AnzahlBidAsk;
            }
    }
    const double jetzt = oleJetzt();
    if (ZaehlerBasis <= 0) {
        ZaehlerBasis = Kurszaehler;
        ZeitBasis = jetzt;
    } else {
        const auto sekunden = static_cast<float>((jetzt - ZeitBasis) / (kMinute / 60.0));
        if (sekunden > 0) {
            std::int32_t differenz = 0;
            schritt([&] { differenz = ganzzahl32(Kurszaehler - ZaehlerBasis); });
            TickRate = differenz == 0 ? 0.0f : static_cast<float>(differenz) / sekunden;
            ZaehlerBasis = Kurszaehler;
            ZeitBasis = jetzt;
        }
    }
    schritt([&] { ansicht_.ZeigeTitelInfo(TitelInfoText()); });
}

std::string Dave_HauptfensterLogik::TitelInfoText() const {
    return std::to_string(AnzahlAktiv) + " Titel aktiviert, " + std::to_string(AnzahlBidAsk) +
           " mit Geld/Brief (" + zahlTextMitStellen(TickRate, 1) + " Ticks/s)";
}

// ---- Reconnection and unload ---------------------------------------------------------------

void Dave_HauptfensterLogik::VerarbeiteNeuverbindung() {
    M::NeueStatusMeldung("Verbindung zum Server wieder hergestellt", true);
    // Lost before this run's first live tick: the platform has said no time
    // yet; the gap opens with the next stream's first tick, from when the
    // titles were first subscribed.
    if (M::LetzterLivestempel == 0 && M::Optionen.AutoDatenpflege && !ohneKurs_)
        for (const auto& t : M::Titelsammlung.reihe())
            if (t->Aktiv() && (!ohneKurs_ || t->AboSeitMonotonMs() < ohneKursSeitMonotonMs_)) {
                ohneKurs_ = true;
                ohneKursSeitMonotonMs_ = t->AboSeitMonotonMs();
            }
    M::DeaktiviereAlleTitel();
    M::AktiviereAlleTitel();
    ansicht_.VersteckeOfflineWarnung();
    // How long nothing came is the PC's to say, by the time passed (its
    // clock may have been set back since the last tick); where the gap
    // begins, the platform's: history is asked for by its stamps. Before the
    // first tick of this run the gap begins at the stored end.
    if (M::LetzterLivestempel > 0 &&
        (M::LetzteTickzeit == 0 || gelaufenMs() - M::LetzteTickGelaufenMs > 1000) &&
        M::Optionen.AutoDatenpflege) {
        ansicht_.HoleNachVorn();
        // The gap since the last tick: the stored end stays at its start
        // until a back-fill over it has run to its end.
        M::Aufzeichnungsstand.oeffneLuecke(M::LetzterLivestempel);
        if (!M::StarteAutoDatenpflege(M::LetzterLivestempel)) {
            M::NeueStatusMeldung(
                "Datenpflege nach Neuverbindung derzeit nicht möglich (läuft bereits)");
            M::NeueStatusMeldung(
                "Achtung: Datenlücke gflls. durch manuelle Datenpflege beseitigen!");
        }
    }
    M::SetzePositionsUpdates();
}

void Dave_HauptfensterLogik::Entlade() {
    ansicht_.SetzeEchoZeitgeber(false);
    schritt([] { M::DeaktiviereAlleTitel(); });
    schritt([&] { sock_->Close(); });
    M::Titelsammlung.leere();
    M::Katalogsammlung.leere();
    schritt([] { M::SpeichereAufzeichnungsende(); });
}

}  // namespace vqx::dave
