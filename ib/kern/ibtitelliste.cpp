/*
 * Holds the loaded titles in a list and an id index that share the same objects, and moves them
 * between memory and the title list file. A load reads the file completely before it empties the
 * collections, then numbers, fills and files each title and subscribes the active ones while
 * connected. Titles added later pass a duplicate check in FuegeTitelHinzu and get their id,
 * catalogue and subscription in RegistriereTitel. The hooks in Anbindung are tested before use, so
 * the code also runs without a feed or window. TitellisteNichtGeladen carries a failed load over
 * to the next save.
 */
#include "ib/kern/ibtitelliste.h"

#include <cmath>
#include "core/anfragetakt.h"
#include "ib/kern/ibdateinamen.h"
#include "core/programm.h"
#include "core/wertcodec.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx {

// --- TitelRegister ---------------------------------------------------------

void TitelRegister::fuegeAn(Zeiger t) {
    // The id must be set before this call and stay unchanged while the title is registered,
    // because the index keeps its own copy as key. It must be unique too: a second title with the
    // same id would take over the index entry while both stand in the order. The index is filled
    // first, since the move below empties `t`.
    nachId_[t->id] = t;
    reihe_.push_back(std::move(t));
}

TitelRegister::Zeiger TitelRegister::finde(std::int32_t id) const {
    auto it = nachId_.find(id);
    return it == nachId_.end() ? nullptr : it->second;
}

TitelRegister::Zeiger TitelRegister::finde(std::string_view s) const {
    // A lone "#" is refused here; without the length test it would be looked up as id 0.
    if (s.size() < 2 || s[0] != '#') return nullptr;
    std::int32_t id = 0;
    for (char c : s.substr(1)) {
        // The size is tested before the next digit is added: at most 100000000 * 10 + 9 =
        // 1000000009 can result, which still fits 32 bits. "#17" goes 1, then 1 * 10 + 7 = 17.
        if (c < '0' || c > '9' || id > 100000000) return nullptr;
        id = id * 10 + (c - '0');
    }
    return finde(id);
}

bool TitelRegister::entferne(std::int32_t id) {
    auto it = nachId_.find(id);
    if (it == nachId_.end()) return false;
    // An own reference, because erasing the index entry invalidates `it` and the order is then
    // searched for this same pointer.
    Zeiger t = it->second;
    nachId_.erase(it);
    std::erase(reihe_, t);
    return true;
}

void TitelRegister::leere() {
    reihe_.clear();
    nachId_.clear();
}

// --- rec_ib ----------------------------------------------------------------

namespace IBModul {
namespace {

bool verbunden() { return Anbindung.TwsVerbunden && Anbindung.TwsVerbunden(); }

void sanduhr(bool an) {
    if (Anbindung.Sanduhr) Anbindung.Sanduhr(an);
}

// Ties the hourglass to a scope, so that every early return and every exception in loading or
// saving switches it off again.
struct SanduhrAn {
    SanduhrAn() { sanduhr(true); }
    ~SanduhrAn() { sanduhr(false); }
};


}  // namespace

std::string TitellistenPfad() {
    std::string ordner = Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
    return ordner + TitellistenName;
}

void LadeTitelliste() {
    SanduhrAn uhr;
    Wert liste;
    titellistendatei::Ergebnis ergebnis;
    try {
        if (Anbindung.Startinfo) Anbindung.Startinfo("Die Titeldefinitionen werden geladen. Bitte warten...");
        ereignisse().einmal();
        ergebnis = titellistendatei::lese(TitellistenPfad(), TitellistenKennung, liste);
    } catch (const Laufzeitfehler& f) {
        TitellisteNichtGeladen = true;
        ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + f.beschreibung(),
                     meldung::OK);
        return;
    }
    if (ergebnis == titellistendatei::Ergebnis::FremdeKennung) {
        TitellisteNichtGeladen = true;  // nothing reported, but never overwritten unasked
        return;
    }
    if (ergebnis == titellistendatei::Ergebnis::Leer) {
        // Loading creates a missing file empty, as the program always did.
        if (!dateiExistiert(TitellistenPfad())) schreibeAtomar(TitellistenPfad(), "");
        return;
    }

    // Reached only with a list that was read: the returns above leave the titles already in memory
    // as they were.
    Titelsammlung.leere();
    Katalogsammlung.leere();
    if (Anbindung.Startinfo) Anbindung.Startinfo("Der Datenstrom wird initialisiert. Bitte warten...");
    Titelzaehler = 0;
    Anfragetakt takt;
    if (!liste.istFeld()) {
        if (Anbindung.TitelInfoAktualisieren) Anbindung.TitelInfoAktualisieren(false);
        return;
    }
    schritt([&] {
        if (Anbindung.FortschrittMaximum) Anbindung.FortschrittMaximum(liste.obereGrenze());
    });
    // By the elements the list holds, not by its bounds.
    const std::int64_t anzahl = static_cast<std::int64_t>(liste.feldInhalt().elemente.size());
    // Counted in 64 bits so that lower bound plus count cannot overflow. With lower bound 1 and
    // three elements, i runs 1, 2, 3.
    for (std::int64_t i = liste.untereGrenze(); i < liste.untereGrenze() + anzahl; ++i) {
        auto titel = std::make_shared<clTitelobjekt>();
        schritt([&] {
            // Ids follow the list order from 1, so the third element is found under "#3". The id
            // is given before the title is filed, as fuegeAn uses it as key.
            ++Titelzaehler;
            titel->id = Titelzaehler;
            try {
                titel->ReadAllPara(liste[static_cast<std::int32_t>(i)]);
            } catch (...) {
                // Added with the fields read so far.
            }
            Titelsammlung.fuegeAn(titel);
        });
        schritt([&] { takt.vorTitel(); });
        schritt([&] {
            // The hook's return value goes into the pacing count; a title that is inactive or
            // loaded without a connection adds nothing to it.
            if (titel->Aktiv() && verbunden() && Anbindung.AbonniereKurse)
                takt.zaehle(Anbindung.AbonniereKurse(*titel));
        });
        schritt([&] {
            if (!titel->Katalog.empty()) Katalogsammlung.fuegeAn(titel->Katalog);
        });
        // Shown for every twentieth index only: 20, 40, 60 and so on.
        if (i % 20 == 0 && Anbindung.Fortschritt) schritt([&] { Anbindung.Fortschritt(static_cast<int>(i)); });
    }
    if (Anbindung.TitelInfoAktualisieren) schritt([] { Anbindung.TitelInfoAktualisieren(false); });
}

void SpeichereTitelliste() {
    SanduhrAn uhr;
    // The flag from the last load goes along so that the save can ask first. The list is passed as
    // a function and built from the registry when that is called.
    titellistendatei::speichere(TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
                                [] { return titellistendatei::alsListe(Titelsammlung); });
}

// Continues the counter the load left: after 12 loaded titles the new one gets id 13. Removing a
// title does not lower the counter, so its id is not given out again before the next load.
void RegistriereTitel(const TitelRegister::Zeiger& titel) {
    ++Titelzaehler;
    titel->id = Titelzaehler;
    Titelsammlung.fuegeAn(titel);
    if (!Katalogsammlung.enthaelt(titel->Katalog)) Katalogsammlung.fuegeAn(titel->Katalog);
    if (titel->Aktiv() && verbunden() && Anbindung.AbonniereKurse) Anbindung.AbonniereKurse(*titel);
    // The main window's title line counts it at once, not at the next start.
    if (Anbindung.TitelInfoAktualisieren) Anbindung.TitelInfoAktualisieren(false);
}

// Catalogue, multiplier and the local-symbol flag are left out of the comparison: the same
// contract in another catalogue counts as equal. The strike is compared exactly.
bool VergleicheKontrakt(const clTitelobjekt& a, const clTitelobjekt& b) {
    return klein(a.Symbol) == klein(b.Symbol) && klein(a.Börsenplatz) == klein(b.Börsenplatz) &&
           klein(a.Laufzeit) == klein(b.Laufzeit) && klein(a.Typ) == klein(b.Typ) &&
           a.Basispreis == b.Basispreis && klein(a.Ausübungsrecht) == klein(b.Ausübungsrecht) &&
           klein(a.Währung) == klein(b.Währung);
}

void FuegeTitelHinzu(const std::string& symbol, const std::string& boerse, const std::string& typ,
                     const std::string& waehrung, const std::string& laufzeit,
                     const std::string& katalog, bool lokalesSymbol,
                     const std::string& multiplikator, const std::string& basispreis,
                     const std::string& recht) {
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = symbol;
    t->Börsenplatz = boerse;
    t->Typ = typ;
    t->Laufzeit = laufzeit;
    t->Katalog = katalog;
    t->IstLokalesSymbol = lokalesSymbol;
    t->Multiplikator = multiplikator;
    if (!basispreis.empty()) {
        double wert;
        // A strike text that cannot be read leaves the title's initial Basispreis, and the title
        // is still added.
        if (leseZahl(basispreis, wert)) t->Basispreis = wert;
    }
    t->Ausübungsrecht = recht;
    t->Währung = waehrung;
    t->BidAsk = true;
    t->setzeAktiv(true);
    // Computed only after the fields are set, since the name is derived from the title.
    std::string basis = ErmittleDateiname(*t, kursart::Basisname);
    for (const auto& vorhanden : Titelsammlung.alle()) {
        if (VergleicheKontrakt(*vorhanden, *t)) return;
        // Different contracts can still lead to one base file name; the newcomer is then dropped
        // without a message, as for an equal contract.
        if (gleichOhneFall(ErmittleDateiname(*vorhanden, kursart::Basisname), basis)) return;
    }
    schritt([&] { RegistriereTitel(t); });
}

std::string FrontQuartal(double heute) {
    // Works on whole days. 10 December plus 30 gives 9 January, so the month is (0 / 3 + 1) * 3 =
    // 3 and the year is already the new one; 10 March gives 9 April and month 6.
    Datumsteile d = teileAusOle(std::floor(heute) + 30);
    int monat = ((d.monat - 1) / 3 + 1) * 3;
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d", d.jahr, monat);
    return b;
}

void FuegeBeispieltitelHinzu(bool devisen, bool futures, bool indizes, bool usAktien) {
    const std::string quartal = FrontQuartal(oleHeute());
    // Takes the arguments in another order than FuegeTitelHinzu, with the catalogue last. Because
    // each sample passes its duplicate check, a repeated call does not double contracts already
    // registered.
    auto neu = [](const std::string& sym, const std::string& boerse, const std::string& typ,
                  const std::string& waehrung, const std::string& laufzeit,
                  const std::string& multi, const std::string& katalog) {
        FuegeTitelHinzu(sym, boerse, typ, waehrung, laufzeit, katalog, false, multi, "", "");
    };
    if (devisen) {
        // The original list named "SKD" here, which is no currency; the
        // Singapore dollar is the pair IdealPro trades in that place.
        for (const char* w : {"AUD", "CAD", "CHF", "CNY", "CZK", "GBP", "HKD", "HUF", "JPY",
                              "MXN", "NOK", "NZD", "SEK", "SGD", "USD"})
            neu("EUR", "IdealPro", "Cash", w, "", "", "Devisen");
        for (const char* w : {"GBP", "CHF", "JPY", "HKD"})
            neu("USD", "IdealPro", "Cash", w, "", "", "Devisen");
    }
    if (futures) {
        for (const char* s : {"DAX", "ESTX50", "GBL", "GBM"})
            neu(s, "EUREX", "FUT", "EUR", quartal, "1", "Futures");
        for (const char* s : {"ES", "NQ"}) neu(s, "CME", "FUT", "USD", quartal, "1", "Futures");
    }
    if (indizes) {
        neu("DAX", "EUREX", "IND", "", "", "", "Indizes");
        neu("Tick-Nyse", "Nyse", "IND", "", "", "", "Indizes");
    }
    if (usAktien) {
        for (const char* s : {"AAPL", "AMGN", "AMZN", "CSCO", "EBAY", "INTC", "MSFT", "YHOO"})
            neu(s, "SMART", "STK", "USD", "", "", "US-Aktien");
    }
}

}  // namespace IBModul
}  // namespace vqx
