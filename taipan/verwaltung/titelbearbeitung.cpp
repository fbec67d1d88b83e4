#include "taipan/verwaltung/titelbearbeitung.h"

#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

}  // namespace

bool BearbeiteTitel(clTitelDef& t, const Bearbeitungsdialog& dialog) {
    try {
        Bearbeitungsvorlage v;
        v.info = {{"Name:", t.Name},
                  {"WKN:", t.WKN},
                  {"Börse:", t.Börsenplatz},
                  {"Symbol:", std::to_string(t.SymbolNr)},
                  {"Ordner:", ErmittleTitelordner(t)}};
        v.werte.Markttiefe = t.MarktTiefeSpeichern ? 1 : 0;
        v.werte.KeinWochenende = t.NoWeekEnds ? 1 : 0;
        v.werte.TicksZusammenfassen = t.NullVolTicksZusammenfassen ? 1 : 0;
        v.werte.Prioritaet = t.BackfillPrioritaet;
        const auto neu = dialog ? dialog(v) : std::nullopt;
        if (!neu) return false;
        t.MarktTiefeSpeichern = neu->Markttiefe != 0;
        t.NoWeekEnds = neu->KeinWochenende != 0;
        t.NullVolTicksZusammenfassen = neu->TicksZusammenfassen != 0;
        t.BackfillPrioritaet = static_cast<std::int16_t>(neu->Prioritaet);
        t.NewHeaderFormat = true;
        if (t.Aktiv()) AbonniereKurse(t);
        SpeichereTitelliste();
        return true;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e));
        return false;
    }
}

bool BearbeiteMarkierteTitel(const std::vector<std::shared_ptr<clTitelDef>>& titel,
                             const Bearbeitungsdialog& dialog) {
    if (ZeigeMeldung("Sie haben mehrere Titel in der Titelliste markiert. Im folgenden Dialog können Sie daher "
                     "Einstellungen für alle markierten Titel auf einmal festlegen.",
                     meldung::OKAbbrechen) != meldung::ErgebnisOK)
        return false;
    try {
        Bearbeitungsvorlage v;
        v.mehrere = true;
        v.info = {{"Alle in der Titelliste", ""},
                  {"markierten Titel bearbeiten!", ""},
                  {"Einstellungen, die Sie ausgegraut", ""},
                  {"lassen, werden nicht beachtet.", ""}};
        v.werte = {2, 2, 2, 0};
        const auto neu = dialog ? dialog(v) : std::nullopt;
        if (!neu) return false;
        if (ZeigeMeldung("Die veränderten Einstellungen (und auf jeden Fall die angegebene Backfill-Priorität) werden "
                         "auf alle in der Titelliste markierten Titel angewendet!",
                         meldung::OKAbbrechen) != meldung::ErgebnisOK)
            return false;
        for (const auto& t : titel) {
            if (!t) continue;
            if (neu->Markttiefe < 2) t->MarktTiefeSpeichern = neu->Markttiefe == 1;
            if (neu->KeinWochenende < 2) t->NoWeekEnds = neu->KeinWochenende == 1;
            if (neu->TicksZusammenfassen < 2) t->NullVolTicksZusammenfassen = neu->TicksZusammenfassen == 1;
            t->BackfillPrioritaet = static_cast<std::int16_t>(neu->Prioritaet);
        }
        SpeichereTitelliste();
        return true;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e));
        return false;
    }
}

}  // namespace vqx::TaiPanRTModul
