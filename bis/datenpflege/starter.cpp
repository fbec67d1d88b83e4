#include "bis/datenpflege/starter.h"

#include <algorithm>
#include <cmath>

#include "bis/modul.h"
#include "bis/titeldef.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {
bool handelstag(std::int64_t tag) {
    const int w = wochentag(static_cast<double>(tag));
    return w != 1 && w != 7;
}
}  // namespace

namespace Hauptmodul {

void StarteDatenpflege(const std::vector<std::shared_ptr<clTitelDef>>& quelle,
                       std::deque<std::string>& ziel, bool alle) {
    std::vector<std::string> stufen[11];
    for (const auto& t : quelle) {
        if (!t || !(alle || t->Aktiv())) continue;
        if (t->TitelIDText().empty())
            t->TitelID = Wert::text(
                M::BildeTitelschluessel(Wert::text(t->WKN).alsGanz32(), t->Handelsplatz.alsGanz32(),
                                        t->ExpireDatum.alsGanz32(), t->ExpirePreis.alsGanz32()));
        const int p = std::clamp<int>(t->BackfillPrioritaet, -5, 5);
        stufen[p + 5].push_back(t->TitelIDText());
    }
    for (int p = 10; p >= 0; --p)
        for (const auto& s : stufen[p]) ziel.push_back(s);
}

double AutoStartzeit(double letztesEnde, double jetzt) {
    int gezaehlt = 0;
    for (std::int64_t tag = oleTage(jetzt); tag >= oleTage(letztesEnde); --tag) {
        if (!handelstag(tag)) continue;
        if (++gezaehlt == 3) return static_cast<double>(tag);
    }
    return letztesEnde;
}

namespace {
struct Automatik {
    std::unique_ptr<Datenpflegelauf> lauf;
    std::unique_ptr<Datenpflegelauf>
        beendet;  // kept until the next start: its last step may still run
    std::function<void()> fertig;
};
Automatik& automatik() {
    static Automatik a;
    return a;
}

void raeumeAuf() {
    auto& a = automatik();
    if (DatenpflegeFenster.Entferne) schritt([] { DatenpflegeFenster.Entferne(); });
    auto fertig = std::move(a.fertig);
    a.fertig = nullptr;
    // The run may be the caller: it goes once its last step has returned.
    if (a.lauf) {
        a.lauf->Beendet = nullptr;
        a.lauf->anzeige = {};
        a.beendet = std::move(a.lauf);
    }
    if (fertig) fertig();
}
}  // namespace

Datenpflegelauf* LaufenderLauf() { return automatik().lauf.get(); }

void VerbindeDatenpflegeMitEmpfang() {
    M::Hauptfenster.DatenpflegeSichtbar = [] {
        return LaufenderLauf() != nullptr && M::DatenpflegeLaeuft;
    };
    M::Hauptfenster.WerteTickantwortAus = [](const std::uint8_t* d, std::int32_t n) {
        if (auto* l = LaufenderLauf()) l->WerteTickantwortAus(d, n);
    };
}

bool StarteAutoDatenpflege(double start, std::function<void()> fertig) {
    auto& a = automatik();
    if (a.lauf || M::DatenpflegeLaeuft) return false;
    try {
        if (start == 0) {
            const double ende =
                zahlAmAnfang(registry::lese(M::AppName, "Datenpflege", "BISLastEnd", "0"));
            if (ende == 0) return false;
            M::LetzteTickzeit = ende;
            start = AutoStartzeit(ende, oleJetzt());
        }
        a.beendet.reset();
        a.lauf = std::make_unique<Datenpflegelauf>();
        a.fertig = std::move(fertig);
        Datenpflegelauf& lauf = *a.lauf;
        StarteDatenpflege(M::Titelsammlung.reihe(), lauf.cAktualTitel, false);
        if (lauf.cAktualTitel.empty()) {
            a.lauf.reset();
            auto f = std::move(a.fertig);
            a.fertig = nullptr;
            if (f) f();
            return true;
        }
        if (DatenpflegeFenster.Zeige) DatenpflegeFenster.Zeige(lauf);
        lauf.Startdatum = start;
        lauf.AktiveTitelBackfill = true;
        lauf.Beendet = [] {
            M::NeueStatusMeldung("Backfill beendet", true);
            raeumeAuf();
        };
        lauf.InitKurspflege();
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
        raeumeAuf();
    }
    return true;
}

void EntladeDatenpflege() {
    if (auto* l = LaufenderLauf()) l->UpdateAbbruch();
    M::DatenpflegeLaeuft = false;
}

}  // namespace Hauptmodul

DatenpflegeOptionenPruefung PruefeDatenpflegeOptionen(bool bezahlt, bool brief, bool geld,
                                                      double datum, double jetzt) {
    DatenpflegeOptionenPruefung r;
    if (!bezahlt && !brief && !geld) {
        r.meldung = "Wählen Sie bitte mindestens einen Kurstyp aus.";
        return r;
    }
    if (datum >= jetzt) {
        r.meldung =
            "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der "
            "Vergangenheit liegt.";
        return r;
    }
    // From the start's day (rounded, halves to even) to today.
    const auto ab = static_cast<std::int64_t>(std::nearbyint(datum));
    int tage = 0;
    for (std::int64_t tag = ab; tag <= oleTage(jetzt); ++tag)
        if (handelstag(tag)) ++tage;
    r.frage = tage > 3;
    return r;
}

}  // namespace vqx::bis
