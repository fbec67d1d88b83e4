/*
 * Does the main window's timed work and the restart arithmetic on OLE dates, whose whole part is
 * the day and whose fraction is the time. One timer handler refreshes the title line, saves the
 * last reception and checks for the daily restart; another renews the subscriptions after 02:00
 * and starts queued maintenance; the third starts maintenance from a set start point. They share
 * the module's globals, above all DatenpflegeLaeuft, which holds back both a restart and a second
 * run. Window actions go through dienste and the Hauptfenster hooks, and an empty one is skipped.
 */
#include "taipan/fenster/hauptfensterlogik.h"

#include <algorithm>
#include <cmath>

#include "core/aufzeichnungsende.h"
#include "core/start.h"
#include "recorder/hauptfensterrechnung.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {

bool StarteNeustartProgramm(bool checkOnly) {
    return start::StarteNeustartProgramm(Programmordner, NeustartProgrammName, KeineBeendenFrage, checkOnly);
}

bool LeseNeustartUhrzeit(const std::string& text, double& zeit) {
    double wert = 0;
    if (!leseDatumZeit(text, wert)) return false;
    zeit = wert > 1 ? oleTagesanteil(wert) : wert;
    return true;
}

// Needs Optionen.DoAutoNeustart filled beforehand. A missing key reads as 00:55:00 and is no
// error; an unreadable text leaves the old time in place and is reported only while restarts are
// on.
bool LeseNeustartOptionen() {
    const std::string text = registry::lese(AppName, "Optionen", "AutoNeustartUhrzeit", "00:55:00");
    double zeit = 0;
    if (LeseNeustartUhrzeit(text, zeit)) {
        Optionen.AutoNeustartUhrzeit = zeit;
        return false;
    }
    if (!Optionen.DoAutoNeustart) return false;
    Optionen.DoAutoNeustart = false;  // for this run; the setting stays
    return true;
}

// Saturday with tage 1: tomorrow is Sunday, one step back is Saturday, and the inner loop moves on
// to Friday. With tage 0 the result is tomorrow, even on a weekend.
double StarttagNachNeustart(double heute, std::int32_t tage) {
    tage = std::clamp<std::int32_t>(tage, 0, 20);
    double tag = static_cast<double>(oleTage(heute)) + 1;
    for (std::int32_t i = 0; i < tage; ++i) {
        tag -= 1;
        while (wochentag(tag) == 1 || wochentag(tag) == 7) tag -= 1;
    }
    return tag;
}

// Seventeen digits: a stored end read back is the value that was stored (with
// fifteen, a whole second may come back a few microseconds after itself).

void SpeichereLetztenEmpfang() {
    const double ende = Aufzeichnungsluecken.zuSpeichern(LetzterLivestempel);
    if (ende > 0) registry::schreibe(AppName, "Datenpflege", "DIVOLastEnd", Aufzeichnungsende::alsText(ende));
}

}  // namespace vqx::TaiPanRTModul

namespace vqx {

namespace M = TaiPanRTModul;

namespace {
constexpr double SekundenProTag = 86400.0;
double tagesSekunden(double ole) { return oleTagesanteil(ole) * SekundenProTag; }
}  // namespace

DIVO_HauptfensterLogik::DIVO_HauptfensterLogik() : Startzeitpunkt(oleJetzt()) {}

// The restart comes last because it may unload the program; the title line and the saved reception
// are done by then.
void DIVO_HauptfensterLogik::TickzaehlerTimer() {
    schritt([&] { TitelInfoAktualisieren(true); });
    schritt([&] {
        const double jetzt = oleJetzt();
        // 1.0 / 1440.0 is one minute in days. The time is noted before saving, so a failed save
        // also waits for the next minute; the first tick saves at once.
        if (jetzt > LetzteSicherung + 1.0 / 1440.0) {
            LetzteSicherung = jetzt;
            M::SpeichereLetztenEmpfang();
        }
    });
    bool faellig = false;
    schritt([&] { faellig = NeustartFaellig(); });
    if (faellig) schritt([&] { Neustart(); });
}

bool DIVO_HauptfensterLogik::NeustartFaellig() const {
    if (!M::Optionen.DoAutoNeustart) return false;
    const double jetzt = oleJetzt();
    const double neustart = M::Optionen.AutoNeustartUhrzeit * SekundenProTag;
    // The tolerance is 0.0432 seconds: a restart time of 00:55:00 (3300 s) is reached from
    // 3299.9568 s on.
    if (tagesSekunden(jetzt) < neustart - 5e-7 * SekundenProTag) return false;
    // Loaded on an earlier day, or today before the restart time minus a
    // second: a program started by the restart, or after the time, waits for
    // the next day. Compared in milliseconds, so whole seconds compare exactly.
    const bool frueherTag = oleTage(Startzeitpunkt) < oleTage(jetzt);
    const double startMs = std::round(tagesSekunden(Startzeitpunkt) * 1000);
    // For 00:55:00 the limit is 3299000 ms: a start today at 00:54:58 still restarts today, one at
    // 00:54:59 does not. A restart time of 00:00:00 gives -1000, so only a start on an earlier day
    // qualifies.
    const double grenzeMs = std::round((neustart - 1) * 1000);
    if (!frueherTag && !(startMs < grenzeMs)) return false;
    return !(dienste.IstModalerDialogOffen && dienste.IstModalerDialogOffen());
}

void DIVO_HauptfensterLogik::Neustart() {
    M::NeueStatusMeldung("VQX wird zeitbedingt neu gestartet (" + zeitText(M::Optionen.AutoNeustartUhrzeit) + ")",
                         true);
    const bool fensterSichtbar = M::Hauptfenster.DatenpflegeFensterSichtbar && M::Hauptfenster.DatenpflegeFensterSichtbar();
    // A visible window without a run is only told to cancel; DatenpflegeLaeuft is false then and
    // the restart goes on.
    if (fensterSichtbar || M::DatenpflegeLaeuft) {
        // The run stops at its next check; its window goes with it. Until it
        // has stopped nothing is unloaded: the restart is tried again next second.
        if (M::Hauptfenster.DatenpflegeAbbrechen) schritt([] { M::Hauptfenster.DatenpflegeAbbrechen(); });
        if (dienste.WarteBis) dienste.WarteBis([] { return !M::DatenpflegeLaeuft; }, 10000);
        if (M::DatenpflegeLaeuft) return;
    }
    // What the cache holds reaches the files before the program is handed over.
    schritt([] { M::SchreibeAlleTickCaches(); });
    bool gestartet = false;
    schritt([&] {
        gestartet = dienste.StarteNeustartProgramm ? dienste.StarteNeustartProgramm(false)
                                                    : M::StarteNeustartProgramm(false);
    });
    if (gestartet) {
        if (dienste.Entlade) dienste.Entlade();
        return;
    }
    M::NeueStatusMeldung(std::string("Kein Neustart von VQX möglich (Datei '") + M::NeustartProgrammName + "' fehlt). ",
                         true);
    if (M::Optionen.DoAutoNeustart) {
        M::NeueStatusMeldung("Die Option 'Automatischer Neustart bei Uhrzeit' wird deaktiviert.", true);
        // Without this NeustartFaellig would stay true and the attempt would repeat at the next
        // tick. Only memory changes; the registry key keeps its value.
        M::Optionen.DoAutoNeustart = false;
    }
}

void DIVO_HauptfensterLogik::UhrZeitgeber() {
    const double uhrzeit = oleTagesanteil(oleJetzt());
    if (LetzteUhrzeit == 0) {
        LetzteUhrzeit = uhrzeit;
        return;
    }
    constexpr double zwei = 2.0 / 24.0;
    // Catches the crossing of 02:00. Until the status is 0, LetzteUhrzeit stays before two, so the
    // next tick asks again; after the renewal it moves past two and the branch rests until the
    // next night.
    if (LetzteUhrzeit < zwei && uhrzeit >= zwei) {
        // Once a night, when the server says it may be done now.
        schritt([&] {
            if (!dienste.Verbindungsstatus) return;
            if (dienste.Verbindungsstatus() == 0) {
                AbonniereAlleTitelNeu();
                LetzteUhrzeit = uhrzeit;
            }
        });
    } else if (LetzteUhrzeit >= zwei) {
        // Carries the clock over midnight: 0.99 is replaced by 0.001, which arms the branch above
        // again.
        LetzteUhrzeit = uhrzeit;
    }
    if (!M::DatenpflegeWarteschlange.empty() && !M::DatenpflegeLaeuft && dienste.StarteAutoDatenpflege)
        schritt([&] { dienste.StarteAutoDatenpflege(0, {}); });
}

void DIVO_HauptfensterLogik::DatenpflegeZeitgeber() {
    if (DatenpflegeZeitgeberAktiv || M::DatenpflegeStartpunkt == 0 || M::DatenpflegeLaeuft) return;
    // The first tick with a start point only counts; the second one acts.
    if (++DatenpflegeZeitgeberZaehler < 2) return;
    auto entschaerfe = [&] {
        if (dienste.EntschaerfeDatenpflegeZeitgeber) schritt([&] { dienste.EntschaerfeDatenpflegeZeitgeber(); });
    };
    if (M::Empfang.LastRealtimeStatus != 0) {
        entschaerfe();
        DatenpflegeZeitgeberZaehler = 0;
        M::OffenerDatenpflegeStart = M::DatenpflegeStartpunkt;
        M::NeueStatusMeldung("Die Datenpflege wurde nicht gestartet, da die Verbindung zu DIVO wieder abgebrochen ist.");
        return;
    }
    DatenpflegeZeitgeberAktiv = true;
    entschaerfe();
    const double start = M::DatenpflegeStartpunkt;
    M::NeueStatusMeldung("Datenpflege gestartet (Startpunkt " + datumZeitText(start) + ")");
    // Cleared after the copy into start, so later ticks return at the first check until a new
    // start point is set.
    M::DatenpflegeStartpunkt = 0;
    // The run reports its end later; until then this timer starts nothing.
    std::weak_ptr<int> lebt = lebt_;
    auto ende = [this, lebt](bool ok) {
        M::NeueStatusMeldung(ok ? "Datenpflege (erfolgreich) beendet "
                                : "Die Datenpflege konnte nicht (vollständig) durchgeführt werden.");
        // The message above uses no member; past this point the object must still exist.
        if (lebt.expired()) return;
        DatenpflegeZeitgeberZaehler = 0;
        DatenpflegeZeitgeberAktiv = false;
    };
    bool gestartet = false;
    schritt([&] { gestartet = dienste.StarteAutoDatenpflege && dienste.StarteAutoDatenpflege(start, ende); });
    // ende must also run when no run began, or DatenpflegeZeitgeberAktiv would go on blocking this
    // timer.
    if (!gestartet) ende(false);
}

void DIVO_HauptfensterLogik::TitelInfoAktualisieren(bool nurTickRate) {
    if (!nurTickRate) {
        AnzahlAktiv = AnzahlGeldBrief = 0;
        for (const auto& t : M::Titelsammlung.reihe()) {
            if (!t->Aktiv()) continue;
            ++AnzahlAktiv;
            if (t->BidAsk) ++AnzahlGeldBrief;
        }
    }
    const double tickzaehler = M::Empfang.Tickzaehler;
    const double jetzt = oleJetzt();
    // A rate needs two measurements. While the counter is still 0, a call just stores a new
    // baseline.
    if (TickzaehlerBeiMessung <= 0) {
        TickzaehlerBeiMessung = tickzaehler;
        Messzeitpunkt = jetzt;
    } else {
        const float sekunden = static_cast<float>((jetzt - Messzeitpunkt) / (0.000694444444444442 / 60));
        // 150 ticks in 3 seconds give 50. When no time has passed or the clock was set back, the
        // old rate and baseline stay.
        if (sekunden > 0) {
            const double differenz = std::round(tickzaehler - TickzaehlerBeiMessung);
            KurseProSekunde = differenz == 0 ? 0.0f : static_cast<float>(differenz / sekunden);
            TickzaehlerBeiMessung = tickzaehler;
            Messzeitpunkt = jetzt;
        }
    }
    if (dienste.ZeigeTitelInfo) schritt([&] { dienste.ZeigeTitelInfo(TitelInfoText()); });
    // At 0 it takes the current rate; otherwise 100 before and 50 now give 0.8 * 100 + 0.2 * 50 =
    // 90. The title line shows the unsmoothed rate.
    M::KurseProSekundeSmooth =
        M::KurseProSekundeSmooth == 0 ? KurseProSekunde : 0.8f * M::KurseProSekundeSmooth + 0.2f * KurseProSekunde;
}

std::string DIVO_HauptfensterLogik::TitelInfoText() const {
    std::string text = std::to_string(AnzahlAktiv) + " Titel aktiviert, " + std::to_string(AnzahlGeldBrief) +
                       " mit Geld/Brief";
    if (M::Optionen.NurBAVSpeichern) text += " (Nur BAV-Titel)";
    const std::int32_t indizes = dienste.AnzahlTickIndizes ? dienste.AnzahlTickIndizes() : 0;
    if (indizes > 0 && M::Optionen.TickIndexBerechnen) text += ", " + std::to_string(indizes) + " Tick-Indizes";
    return titelinfoZeile(text, KurseProSekunde);
}

void DIVO_HauptfensterLogik::AbonniereAlleTitelNeu() {
    if (!M::RealtimeDaten) return;
    schritt([] { M::KuendigeAlleTitel(*M::RealtimeDaten); });
    for (const auto& t : M::Titelsammlung.alle()) {
        if (!t->Aktiv()) continue;
        schritt([&] { M::AbonniereTitel(*M::RealtimeDaten, *t); });
    }
}

}  // namespace vqx
