/*
 * Carries out activating, deactivating, deleting and listing for the titles whose WKNs are passed
 * in. Each command looks its titles up in H::Titel and works on the shared objects found there.
 * Connecting and message boxes can wait, and meanwhile the program may end or a title may change,
 * so H::DDEEndet and the titles' state are asked again afterwards. A failed lookup throws, and the
 * three changing commands turn that into one message and stop where they are.
 */
#include "dde/titelbefehle.h"

#include "dde/modul.h"
#include "dde/titeleingabe.h"
#include "dde/vorabstart.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx::dde::Titelbefehle {

namespace H = Hauptmodul;

namespace {

void titelbefehlFehler(const std::exception& e) { ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e)); }

// Throws instead of returning null, so callers use the result unchecked. An unknown WKN ends the
// whole command; titles handled before it keep their change.
std::shared_ptr<clDDETitelObjekt> titelbefehlTitel(const std::string& wkn) {
    auto t = H::Titel.finde(wkn);
    if (!t)
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return t;
}

}  // namespace

// Counts only titles that were inactive at the start. With three marked, one of them already
// active and one of the other two failing, this gets (2, 1) and gives the "Einige" line; (1, 1)
// gives the singular even if several were marked.
std::string Aktivierungskopf(int versucht, int gescheitert) {
    if (versucht <= 1) return "Der markierte Titel konnte nicht aktiviert werden:";
    if (gescheitert < versucht) return "Einige der markierten Titel konnten nicht aktiviert werden:";
    return "Die markierten Titel konnten nicht aktiviert werden:";
}

void Aktiviere(const std::vector<std::string>& wkns) {
    try {
        if (!H::PruefeFreienSpeicher(1000)) {
            ZeigeSystemMeldung("Der verwendete Datenträger (Laufwerk " + H::Laufwerkstext() +
                               ") hat nicht mehr genügend freien Speicherplatz! Eine Aktivierung ist daher nicht "
                               "möglich. Sorgen Sie bitte zunächst für mehr freien Speicherplatz auf dem Laufwerk.");
            return;
        }
        int versucht = 0, gescheitert = 0;
        std::string fehlertext;
        // The inactive ones in one round: their advise links are asked on
        // side connections first, so one whose server does not answer holds
        // no other and puts no conversation's own connection out of step.
        std::vector<Verbindeauftrag> runde;
        // Only collects the inactive titles. An unknown WKN therefore throws before any of them is
        // connected.
        for (const auto& wkn : wkns) {
            auto t = titelbefehlTitel(wkn);
            if (t->Aktiv) {
                t->WriteToFile(true);
                continue;
            }
            ++versucht;
            runde.push_back({t, true});
        }
        if (!runde.empty()) VerbindeTitel(runde, false);
        if (H::DDEEndet) return;  // the program ended while it waited
        // Success is read from each title after the round. One that H::Titel no longer holds was
        // removed during the wait and is no failure.
        for (const auto& a : runde) {
            if (a.titel->Aktiv || !H::Titel.haelt(a.titel)) continue;
            ++gescheitert;
            fehlertext = DDEModul::ErmittleDDEFehlertext(a.titel->LastDDEError);
        }
        if (gescheitert > 0) ZeigeSystemMeldung(Aktivierungskopf(versucht, gescheitert) + "\r" + fehlertext);
    } catch (const std::exception& e) {
        titelbefehlFehler(e);
    }
}

void Deaktiviere(const std::vector<std::string>& wkns) {
    try {
        for (const auto& wkn : wkns) {
            auto t = titelbefehlTitel(wkn);
            if (!t->Aktiv) continue;
            t->DDETrennen();
            H::SetzeZeilentext(t->TitelWKN, spalte::DDEStatus, "Inaktiv");
        }
    } catch (const std::exception& e) {
        titelbefehlFehler(e);
    }
}

bool Loesche(const std::vector<std::string>& wkns) {
    if (wkns.empty()) return false;
    // A title whose activation waits for its server is not deleted under it.
    const auto wirdAktiviert = [&] {
        // Uses finde directly, so an unknown WKN does not throw here; it does so in the loop
        // below.
        for (const auto& wkn : wkns)
            if (auto t = H::Titel.finde(wkn); t && t->Verbindet()) return true;
        return false;
    };
    if (wirdAktiviert()) {
        ZeigeSystemMeldung(Titeleingabe::TitelWirdAktiviert);
        return false;
    }
    if (ZeigeSystemMeldung("Möchten Sie die markierten Echtzeit-Titel wirklich löschen?\rDabei gehen alle "
                           "gesammelten Daten dieser Titel verloren!",
                           meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    try {
        // One that began its activation while the question was open, or while
        // another was stopped, stays.
        bool uebrig = false;
        for (auto it = wkns.rbegin(); it != wkns.rend(); ++it) {
            if (H::DDEEndet) return true;
            auto t = titelbefehlTitel(*it);
            if (t->Verbindet()) {
                uebrig = true;
                continue;
            }
            // The local shared_ptr keeps the title alive until the end of the pass, although the
            // list gives it up two steps later.
            t->DDETrennen();
            H::TitelAbmelden(*t);
            H::Titel.entferne(*it);
            if (H::Anzeige.ZeileEntfernen) H::Anzeige.ZeileEntfernen(H::Zeilenschluessel(*it));
        }
        if (H::DDEEndet) return true;
        H::SpeichereTitelliste();
        if (uebrig) ZeigeSystemMeldung(Titeleingabe::TitelWirdAktiviert);
    } catch (const std::exception& e) {
        titelbefehlFehler(e);
    }
    // Also reached after a caught error, since the question was answered with yes and titles may
    // already be gone.
    return true;
}

std::string Uebersicht(const std::vector<std::string>& wknsInZeilenfolge) {
    std::string text;
    for (const auto& wkn : wknsInZeilenfolge)
        schritt([&] {
            if (auto t = H::Titel.finde(wkn)) text += t->GetProtokoll() + "\r\n\r\n";
        });
    return text;
}

void Sortierung::klick(int geklickt) {
    // Must come first, as it needs the old column and order. From the start state a click on
    // column 0 sorts ascending, because "an" is still false although spalte is already 0; a second
    // click gives descending, a third ascending, and a click on column 2 ascending again.
    absteigend = an && geklickt == spalte && !absteigend;
    spalte = geklickt;
    an = true;
}

}  // namespace vqx::dde::Titelbefehle
