/*
 * Drains the feed's records on each timer event, hands them to the window logic by message type
 * and then checks whether the stream is still alive. Handling a record or running pending events
 * may destroy the object or unload the program, so each such point is followed by a test of a
 * shared life flag before members are touched again. A running flag keeps a second timer event
 * from entering while the first is at work. Connection times and state live in VodidazModul and
 * are shared with the login code.
 */
#include "vodidaz/leseschleife.h"

#include <algorithm>
#include <cmath>

#include "feedlink/feedlink.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {

// OLE times count in days, so the waiting times below are multiples of this fraction.
constexpr double VodidazSekunde = 1.0 / (24.0 * 60.0 * 60.0);

}  // namespace

Vodidaz_Leseschleife::Vodidaz_Leseschleife(Vodidaz_HauptfensterLogik& logik,
                                           Vodidaz_LeseschleifenAnsicht& ansicht)
    : logik_(logik), ansicht_(ansicht) {
    // The hook captures this object, so the destructor has to clear it before the logic can call
    // into freed memory.
    logik_.haken.MeldeVerbindungsabbruch = [this](std::int16_t z) { MeldeVerbindungsabbruch(z); };
}

// The flag outlives the object through the copies held by calls still on the stack; they see false
// and return without using a member.
Vodidaz_Leseschleife::~Vodidaz_Leseschleife() {
    *lebt_ = false;
    logik_.haken.MeldeVerbindungsabbruch = nullptr;
}

// Returns true when the feed has no more records and false when the object is gone or the program
// is unloading; after false the caller may not go on. The local copy of the flag stays readable
// even if this object is destroyed inside the loop.
bool Vodidaz_Leseschleife::liesSaetze(std::int32_t& anzahl) {
    const std::shared_ptr<bool> lebt = lebt_;
    auto& puffer = M::Datensatzpuffer;
    for (;;) {
        const std::int32_t n = TApiReadRecord(reinterpret_cast<TApiRecord*>(puffer.data()));
        if (n <= 0) return true;
        // The view covers at most the buffer, even if the reported length is larger.
        const Datensatz satz(puffer.data(),
                             std::min(static_cast<std::size_t>(n), puffer.size()));
        ++anzahl;
        // Equality makes this happen once per run. Beyond the limit events are let through before
        // each record, so a long backlog does not freeze the window, and the buttons are already
        // off by then.
        if (anzahl == Knopfgrenze) ansicht_.SchalteKnoepfe(false);
        if (anzahl > Knopfgrenze) {
            ereignisse().einmal();
            // The unload in these events: the record in hand is not written.
            if (!*lebt || M::ProgrammEntladen) return false;
        }
        WerteSatzAus(satz);
        if (!*lebt || M::ProgrammEntladen) return false;
    }
}

void Vodidaz_Leseschleife::WerteSatzAus(const Datensatz& satz) {
    switch (satz.Nachrichtentyp()) {
        case 1:
            logik_.WerteKursAus(satz, true);
            break;
        case 2:
            logik_.WerteKursAus(satz, false);
            break;
        case 4:
            logik_.WerteAdminAus(satz);
            break;
        case 6:
            if (M::SymbolsucheAktiv && WertpapierSymbolAuswerten) WertpapierSymbolAuswerten(satz);
            break;
        default:
            break;
    }
}

std::int32_t Vodidaz_Leseschleife::feedlinkTimer_Timer() {
    // Events processed in liesSaetze could bring the timer back in here; a nested run would
    // overwrite the shared record buffer while a record is still in use.
    if (laeuft_ || M::ProgrammEntladen) return 0;
    const std::shared_ptr<bool> lebt = lebt_;
    laeuft_ = true;
    schritt([&] { ansicht_.SchalteLesetimer(false); });
    std::int32_t anzahl = 0;
    bool weiter = true;
    try {
        weiter = liesSaetze(anzahl);
    } catch (...) {
        // The rest of this event's records wait for the next one.
    }
    // Leaves without switching the timer back on. If the object still exists, laeuft_ stays set
    // and blocks further runs while the program unloads.
    if (!weiter || !*lebt) return anzahl;
    Wachhund();
    if (!*lebt || M::ProgrammEntladen) return anzahl;
    laeuft_ = false;
    schritt([&] { ansicht_.SchalteLesetimer(true); });
    // Matches the switch-off in liesSaetze, which happens when the count reaches the same limit.
    if (anzahl >= Knopfgrenze) schritt([&] { ansicht_.SchalteKnoepfe(true); });
    return anzahl;
}

void Vodidaz_Leseschleife::Wachhund() {
    const double jetzt = oleJetzt();
    if (M::LetzteAdminZeit > 0) {
        // If the clock was set back, the wait starts again from now; otherwise a step of one hour
        // would delay the alarm by that hour.
        if (jetzt < M::LetzteAdminZeit) M::LetzteAdminZeit = jetzt;
        if (jetzt > M::LetzteAdminZeit + 20 * VodidazSekunde) {
            // The first timeout reports the loss, later ones try to log in. With the last admin
            // message at second 0 and no other change to these times, the report comes after 20
            // seconds, the first attempt after about 50 and the next about 30 seconds later.
            if (!logik_.AbbruchGemeldet) {
                schritt([] { M::NeueStatusMeldung("Datenstrom abgebrochen (>20s keine Admin-Zeitmeldung)."); });
                schritt([&] { MeldeVerbindungsabbruch(0); });
                M::LetzteAdminZeit = jetzt;
                M::LetzterNeuverbindungsversuch = jetzt;
            } else if (M::LetzterNeuverbindungsversuch > 0 &&
                       jetzt > M::LetzterNeuverbindungsversuch + 30 * VodidazSekunde) {
                schritt([&] { NeuesLogginVersuchen(); });
                M::LetzterNeuverbindungsversuch = jetzt;
            }
        }
    } else if (!M::Verbunden && M::LetzterLoginFehlschlag > 0) {
        // A start without connection: the login again every 30 seconds until
        // one succeeds (a failed one sets the time anew; one that cannot be
        // tried, without a name or password, ends the retries).
        if (jetzt < M::LetzterLoginFehlschlag) M::LetzterLoginFehlschlag = jetzt;
        if (jetzt > M::LetzterLoginFehlschlag + 30 * VodidazSekunde) {
            // Cleared before the attempt, because a failed login sets it again and clearing it
            // afterwards would erase that.
            M::LetzterLoginFehlschlag = 0;
            schritt([&] { NeuesLogginVersuchen(); });
        }
    }
}

// State 0 means the connection was lost and 1 that it is back; other values do nothing. The tone
// sounds with every loss report, while the window and the warning react only to the first until
// the connection returns.
void Vodidaz_Leseschleife::MeldeVerbindungsabbruch(std::int16_t zustand) {
    if (zustand == 0) {
        schritt([&] { ansicht_.Signalton(); });
        AbbruchSeitDatenpflege = true;
        if (!logik_.AbbruchGemeldet) {
            schritt([&] { ansicht_.HoleNachVorn(); });
            schritt([] { M::NeueStatusMeldung("Verbindungsabbruch gemeldet"); });
            schritt([&] { ansicht_.ZeigeOfflineWarnung(true, Offlinewarnung); });
            logik_.AbbruchGemeldet = true;
        }
    } else if (zustand == 1) {
        M::DeaktiviereAlleTitel();
        M::AktiviereAlleTitel();
        schritt([&] { ansicht_.ZeigeOfflineWarnung(false, Offlinewarnung); });
        logik_.AbbruchGemeldet = false;
        const double jetzt = oleJetzt();
        if (AbbruchSeitDatenpflege) {
            AbbruchSeitDatenpflege = false;
            // Data maintenance runs only after a loss and a gap of more than one second. It starts
            // from the old time of the last data, so that time is overwritten only at the end of
            // this branch.
            if (M::ZeitLetzteDaten > 0 && std::abs(jetzt - M::ZeitLetzteDaten) > VodidazSekunde &&
                M::Optionen.AutoDatenpflege) {
                schritt([&] { ansicht_.HoleNachVorn(); });
                schritt([] { M::StarteAutoDatenpflege(M::ZeitLetzteDaten); });
            }
        }
        M::ZeitLetzteDaten = jetzt;
    }
}

void Vodidaz_Leseschleife::NeuesLogginVersuchen() {
    M::NeueStatusMeldung("Logout (zur Neuverbindung)...");
    M::TrenneVomServer();
    // Cleared before the login, so a failed attempt does not leave the old connected state
    // standing.
    M::Verbunden = false;
    M::NeueStatusMeldung("Neues Loggin versuchen...");
    if (M::VerbindeMitServer()) {
        M::NeueStatusMeldung("Loggin erfolgt, Titel neu aktivieren...");
        M::AktiviereAlleTitel();
    }
}

}  // namespace vqx::vodidaz
