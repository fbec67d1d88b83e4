/*
 * Counts the active titles, turns the growth of Kursanzahl into a tick rate, and stores how far
 * the recording has come as BISLastEnd. Each rate is measured against a reference count and time
 * kept from an earlier call, so calls build on one another. Both saves pass the last tick's time
 * through M::LastEnd first, and only the unload then limits how far back the result may lie.
 */
#include "bis/fenster/hauptfensterlogik.h"

#include <algorithm>
#include <cmath>

#include "bis/datenpflege/starter.h"
#include "bis/modul.h"
#include "core/aufzeichnungsende.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "recorder/hauptfensterrechnung.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {
// One minute as a day fraction, as the stored times count.
constexpr double EineMinute = 0.000694444444444442;
}  // namespace

void SpeichereLastEndBeimEntladen(double letzte) {
    letzte = M::LastEnd.zuSpeichern(letzte);
    // Written as a negation so that NaN is turned away along with zero and negative times; the
    // stored value then stays.
    if (!(letzte > 0)) return;
    // No further back than the automatic back-fill reaches, counted as it
    // counts: three trading days, so a weekend costs no day it would fill.
    letzte = std::max(letzte, Hauptmodul::AutoStartzeit(letzte, oleJetzt()));
    registry::schreibe(M::AppName, "Datenpflege", "BISLastEnd", Aufzeichnungsende::alsText(letzte));
}

std::string BISVQX_HauptfensterLogik::TitelInfoAktualisieren(bool nurTickRate) {
    if (!nurTickRate) {
        AnzahlAktiv = AnzahlGeldBrief = 0;
        for (const auto& t : M::Titelsammlung.reihe()) {
            if (!t || !t->Aktiv()) continue;
            ++AnzahlAktiv;
            if (t->BidAsk) ++AnzahlGeldBrief;
        }
    }
    const double jetzt = oleJetzt();
    // While the reference count is 0 no rate can be formed, so the reference just follows
    // Kursanzahl until ticks have come.
    if (ReferenzKursanzahl <= 0) {
        ReferenzKursanzahl = Kursanzahl;
        Referenzzeit = jetzt;
    } else {
        const float sekunden = static_cast<float>((jetzt - Referenzzeit) / (EineMinute / 60));
        // Without elapsed time the old reference stays, which avoids a division by zero and leaves
        // new ticks to the next measurement. From 10 to 19 ticks in 2 s gives 9 / 2 = 4.5.
        if (sekunden > 0) {
            const double differenz = std::round(Kursanzahl - ReferenzKursanzahl);
            Tickrate = differenz == 0 ? 0.0f : static_cast<float>(differenz / sekunden);
            ReferenzKursanzahl = Kursanzahl;
            Referenzzeit = jetzt;
        }
    }
    return TitelInfoText();
}

std::string BISVQX_HauptfensterLogik::TitelInfoText() const {
    return titelinfoZeile(std::to_string(AnzahlAktiv) + " Titel aktiviert, " +
                              std::to_string(AnzahlGeldBrief) + " mit Geld/Brief",
                          Tickrate);
}

void BISVQX_HauptfensterLogik::Zeitgeber() {
    schritt([&] {
        const double jetzt = oleJetzt();
        if (jetzt - LetzteSicherung <= EineMinute) return;
        // Set before anything is stored, so a pass that finds no tick also uses up its minute.
        // LetzteSicherung starts at 0, so the first call gets through at once.
        LetzteSicherung = jetzt;
        M::MeldeUnentschiedeneHandel();
        if (const double ende = M::LastEnd.zuSpeichern(M::LetzteTickzeit); ende > 0)
            registry::schreibe(M::AppName, "Datenpflege", "BISLastEnd", Aufzeichnungsende::alsText(ende));
    });
}

}  // namespace vqx::bis
