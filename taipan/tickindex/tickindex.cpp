#include "taipan/tickindex/tickindex.h"

#include "core/tickfile/format.h"
#include "core/titelliste.h"
#include "core/wertcodec.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/modul.h"

namespace vqx {

clTickindexTitel::clTickindexTitel() : VorigerKurs(Leerwert) {}

bool clTickindex::fuegeAn(Zeiger titel) {
    if (!titel || !nachNr_.emplace(titel->SymbolNr, titel).second) return false;
    titel_.push_back(std::move(titel));
    return true;
}

clTickindexTitel* clTickindex::finde(std::int32_t symbolNr) const {
    auto it = nachNr_.find(symbolNr);
    return it == nachNr_.end() ? nullptr : it->second.get();
}

void clTickindex::leere() {
    titel_.clear();
    nachNr_.clear();
}

namespace TaiPanRTModul {

namespace {

std::string programmordner() { return Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner); }

void sanduhr(bool an) {
    if (Hauptfenster.Sanduhr) schritt([&] { Hauptfenster.Sanduhr(an); });
}

void startinfo(const std::string& text) {
    if (Hauptfenster.Startinfo) schritt([&] { Hauptfenster.Startinfo(text); });
}

}  // namespace

bool Tickindexsammlung_t::fuegeAn(Zeiger index) {
    if (!index || finde(index->IndexName)) return false;
    reihe_.push_back(std::move(index));
    return true;
}

Tickindexsammlung_t::Zeiger Tickindexsammlung_t::finde(std::string_view name) const {
    for (const auto& i : reihe_)
        if (gleichOhneFall(i->IndexName, name)) return i;
    return nullptr;
}

bool Tickindexsammlung_t::entferne(std::string_view name) {
    for (auto it = reihe_.begin(); it != reihe_.end(); ++it)
        if (gleichOhneFall((*it)->IndexName, name)) {
            reihe_.erase(it);
            return true;
        }
    return false;
}

std::string TickIndizesPfad() { return programmordner() + TickIndizesName; }

// --- computation ------------------------------------------------------------------

void TickIndexEmpfang::Bezahlt(std::int32_t symbolNr, float kurs, float volumen, double zeit) {
    RealtimeDaten2_Bezahlt(symbolNr, kurs, volumen, zeit);
}

void RealtimeDaten2_Bezahlt(std::int32_t symbolNr, float kurs, float, double) {
    for (const auto& index : Tickindexsammlung.reihe()) {
        clTickindexTitel* m = index->finde(symbolNr);
        if (!m) continue;
        if (m->VorigerKurs != Leerwert) {
            // A move below 0.0005 percent keeps the direction.
            const auto oben = static_cast<float>(static_cast<double>(m->VorigerKurs) * 1.000005);
            const auto unten = static_cast<float>(static_cast<double>(m->VorigerKurs) * 0.999995);
            if (oben < kurs)
                m->AktTick = 1;
            else if (unten > kurs)
                m->AktTick = -1;
        }
        ++index->RundenZähler;
        m->VorigerKurs = kurs;
    }
}

void TickIndexZeitgeber_Timer() {
    if (!Optionen.TickIndexBerechnen) return;
    std::int32_t position = 0;
    for (const auto& index : Tickindexsammlung.alle()) {
        ++position;
        schritt([&] {
            index->AktTickwert = 0;
            if (index->RundenZähler == 0) return;
            for (const auto& m : index->cTitelliste()) index->AktTickwert += m->AktTick;
            // A pseudo title per tick: the cache keeps it apart from a real
            // title with the same symbol number, since it keys by object.
            auto titel = std::make_shared<clTitelDef>();
            titel->setzeAktiv(true);
            titel->WKN = titel->Name = index->IndexName;
            titel->Börsenplatz = TickIndexBoerse;
            titel->Katalog = TickIndexKatalog;
            titel->SymbolNr = position;
            const auto wert = static_cast<float>(index->AktTickwert);
            const double jetzt = oleJetzt();
            if (Hauptfenster.Protokolleintrag)
                schritt([&] { Hauptfenster.Protokolleintrag(*titel, kursart::Bezahlt, 0, wert, wert, jetzt, false); });
            SpeichereTickImCache(titel, kursart::Bezahlt, wert, wert, jetzt);
            index->RundenZähler = 0;
        });
    }
}

// --- second realtime object -----------------------------------------------------------

void AbonniereTickIndexTitel(std::int32_t symbolNr) {
    if (!RealtimeDaten2) {
        if (!DIVOAnwendung) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
        RealtimeDaten2 = DIVOAnwendung->NeuesRealtime();
        RealtimeDaten2->Verbinde(&TickIndexEmpfaenger);
    }
    // Trades only: no depth, no quotes.
    RealtimeDaten2->Abonniere(-symbolNr, false);
}

void AbonniereAlleTickIndexTitel() {
    for (const auto& index : Tickindexsammlung.alle())
        for (const auto& m : index->cTitelliste()) schritt([&] { AbonniereTickIndexTitel(m->SymbolNr); });
}

void BeendeTickIndizes() {
    if (!RealtimeDaten2) return;
    schritt([] { RealtimeDaten2->BeendeAlle(); });
}

std::int32_t AnzahlTickIndizes() { return static_cast<std::int32_t>(Tickindexsammlung.Count()); }

std::int32_t TickIndexZeitgeberIntervall() {
    const double ms = rundeHalbGerade(static_cast<double>(Optionen.TickIndexIntervall) * 1000.0);
    return ms > 0 && ms < 2147483647.0 ? static_cast<std::int32_t>(ms) : 0;
}

bool TickIndexZeitgeberAktiv() {
    return Optionen.TickIndexBerechnen && Tickindexsammlung.Count() > 0 && TickIndexZeitgeberIntervall() > 0;
}

void UebernehmeTickIndexEinstellungen(bool berechnen, float intervall, bool neuAbonnieren) {
    Optionen.TickIndexIntervall = intervall;
    Optionen.TickIndexBerechnen = berechnen;
    if (!berechnen) {
        BeendeTickIndizes();
    } else if (neuAbonnieren) {
        BeendeTickIndizes();
        AbonniereAlleTickIndexTitel();
    }
}

std::string IntervallText(float sekunden) { return ersetzeAlle(zahlText(sekunden, 7), ",", "."); }

void SpeichereTickIndexEinstellungen() {
    registry::schreibe(AppName, "Tick-Index", "Berechnen", Optionen.TickIndexBerechnen ? "1" : "0");
    registry::schreibe(AppName, "Tick-Index", "Intervall", IntervallText(Optionen.TickIndexIntervall));
}

void TickIndexNeuerLauf() {
    if (RealtimeDaten2) schritt([] { RealtimeDaten2->Verbinde(nullptr); });
    RealtimeDaten2.reset();
    Tickindexsammlung.leere();
}

// --- definitions file ---------------------------------------------------------------

void LadeTickIndizes() {
    Wert liste;
    try {
        const auto ergebnis = titellistendatei::lese(TickIndizesPfad(), TitellistenKennung, liste);
        if (ergebnis == titellistendatei::Ergebnis::Leer) {
            if (!dateiExistiert(TickIndizesPfad())) schreibeAtomar(TickIndizesPfad(), "");
            return;
        }
        if (ergebnis == titellistendatei::Ergebnis::FremdeKennung) return;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Laden der Tick-Index-Titel aufgetreten: " + Fehlertext(e), meldung::OK);
        return;
    }
    startinfo("Die Tick-Indizes werden geladen. Bitte warten...");
    Tickindexsammlung.leere();
    sanduhr(true);
    if (liste.istFeld()) {
        startinfo("Die Tick-Indizes werden initialisiert. Bitte warten...");
        if (Hauptfenster.Fortschritt) schritt([] { Hauptfenster.Fortschritt(0); });
        for (std::int32_t i = liste.untereGrenze(); i <= liste.obereGrenze(); ++i) {
            const Wert& el = liste[i];
            if (!el.istFeld()) continue;
            schritt([&] {
                auto index = std::make_shared<clTickindex>();
                index->IndexName = el[0].alsText();
                if (el[1].istFeld()) {
                    const Wert& mitglieder = el[1];
                    for (std::int32_t j = mitglieder.untereGrenze(); j <= mitglieder.obereGrenze(); ++j)
                        schritt([&] {
                            const Wert& m = mitglieder[j];
                            auto t = std::make_shared<clTickindexTitel>();
                            t->SymbolNr = m[0].alsGanz32();
                            t->Name = m[1].alsText();
                            t->WKN = m[2].alsText();
                            t->Börsenplatz = m[3].alsText();
                            if (!index->fuegeAn(t)) return;  // a second member with the number
                            if (Optionen.TickIndexBerechnen) schritt([&] { AbonniereTickIndexTitel(t->SymbolNr); });
                            if (j % 20 == 0 && Hauptfenster.Fortschritt) schritt([&] { Hauptfenster.Fortschritt(j); });
                        });
                }
                Tickindexsammlung.fuegeAn(index);  // a repeated name is dropped
            });
        }
    }
    if (Hauptfenster.TitelInfoAktualisieren) schritt([] { Hauptfenster.TitelInfoAktualisieren(false); });
    sanduhr(false);
}

void SpeichereTickIndizes() {
    sanduhr(true);
    try {
        Wert liste;
        if (Tickindexsammlung.Count() > 0) {
            std::vector<Wert> indizes;
            for (const auto& index : Tickindexsammlung.reihe()) {
                Wert mitglieder = Wert::ganz32(1);  // no members
                if (!index->cTitelliste().empty()) {
                    std::vector<Wert> m;
                    for (const auto& t : index->cTitelliste())
                        m.push_back(Wert::feld(0, {Wert::ganz32(t->SymbolNr), Wert::text(t->Name), Wert::text(t->WKN),
                                                   Wert::text(t->Börsenplatz), Wert(), Wert()}));
                    mitglieder = Wert::feld(1, std::move(m));
                }
                indizes.push_back(Wert::feld(0, {Wert::text(index->IndexName), std::move(mitglieder), Wert::ganz16(0),
                                                 Wert::ganz16(0), Wert::ganz16(0)}));
            }
            liste = Wert::feld(1, std::move(indizes));
        }
        // Replaced whole: a failed save keeps the old definitions.
        titellistendatei::schreibe(TickIndizesPfad(), TitellistenKennung, liste);
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Speichern der Tick-Indizes aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    sanduhr(false);
}

}  // namespace TaiPanRTModul
}  // namespace vqx
