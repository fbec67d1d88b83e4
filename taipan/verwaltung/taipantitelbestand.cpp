/*
 * Gives the title manager access to the recorder's global titles by symbol number. Most calls look
 * the title up afresh and pass it on to the functions of TaiPanRTModul. Actions on an unknown
 * number mostly raise an error through Objekt, whereas Zeile, Entferne and HalteTickdaten tolerate
 * one. The only state of its own is the list of titles whose tick cache is being held, so a hold
 * and its release must go through the same object.
 */
#include "taipan/verwaltung/taipantitelbestand.h"

#include <algorithm>
#include <cstdio>

#include "core/tickfile/dateiio.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "taipan/modul.h"

namespace vqx::titel {

namespace M = TaiPanRTModul;

// The returned pointer shares ownership, so the title stays alive for the caller even if it is
// removed from the list meanwhile.
std::shared_ptr<clTitelDef> TaiPanTitelbestand::Objekt(std::int32_t id) {
    auto t = M::Titelsammlung.finde(id);
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return t;
}

std::string ZugefuegtText(double ole) {
    const Datumsteile d = teileAusOle(ole);
    char text[32];
    // Year first and zero-padded, so that sorting as text is also sorting by time: 36526.5 gives
    // "2000.01.01 12:00:00".
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", d.jahr, d.monat, d.tag, d.stunde, d.minute,
                  d.sekunde);
    return text;
}

std::vector<std::int32_t> TaiPanTitelbestand::Titel() const {
    std::vector<std::int32_t> ids;
    for (const auto& t : M::Titelsammlung.reihe()) ids.push_back(t->SymbolNr);
    return ids;
}

std::optional<Titelzeile> TaiPanTitelbestand::Zeile(std::int32_t id) const {
    auto t = M::Titelsammlung.finde(id);
    if (!t) return std::nullopt;
    Titelzeile z;
    z.id = t->SymbolNr;
    z.Name = t->Name;
    z.Symbol = t->WKN;
    z.Boerse = t->Börsenplatz;
    z.Katalog = t->Katalog;
    z.Aktiv = t->Aktiv();
    z.BidAsk = t->BidAsk;
    z.Prioritaet = t->BackfillPrioritaet;
    z.Datum = ZugefuegtText(t->ZugefuegtAm);
    return z;
}

void TaiPanTitelbestand::Entferne(std::int32_t id) { M::Titelsammlung.entferne(id); }

void TaiPanTitelbestand::SetzeKatalog(std::int32_t id, const std::string& katalog) { Objekt(id)->Katalog = katalog; }

std::vector<std::string> TaiPanTitelbestand::Kataloge() const { return M::Katalogsammlung; }

// Only the collection's entry goes; titles that carry the name keep it until SetzeKatalog changes
// them.
void TaiPanTitelbestand::EntferneKatalog(const std::string& name) {
    // The collection is keyed by the name without regard to case.
    std::erase_if(M::Katalogsammlung, [&](const std::string& k) { return gleichOhneFall(k, name); });
}

Wert TaiPanTitelbestand::Sichere(std::int32_t id) const { return Objekt(id)->WriteAllPara(); }

void TaiPanTitelbestand::StelleWiederHer(std::int32_t id, const Wert& felder) {
    auto t = Objekt(id);
    // ReadAllPara would also bring back the saved active state. The present one is kept and set
    // again through setzeAktiv, which clears the previous prices of an inactive title.
    const bool aktiv = t->Aktiv();
    t->ReadAllPara(felder);
    t->setzeAktiv(aktiv);
}

bool TaiPanTitelbestand::Verbunden() const { return static_cast<bool>(M::RealtimeDaten); }

// Changes only the settings; the stream itself is started and stopped by Abonniere and Kuendige.
void TaiPanTitelbestand::SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) {
    auto t = Objekt(id);
    t->setzeAktiv(aktiv);
    t->BidAsk = bidAsk;
}

std::int32_t TaiPanTitelbestand::Abonniere(std::int32_t id) {
    // The title is looked up before the connection is tested, so an unknown number raises error 5
    // even when offline. Failures leave as exceptions; the return value is always 0.
    auto t = Objekt(id);
    if (!M::RealtimeDaten) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    M::AbonniereTitel(*M::RealtimeDaten, *t);
    return 0;
}

std::int32_t TaiPanTitelbestand::Kuendige(std::int32_t id) {
    auto t = Objekt(id);
    if (!M::RealtimeDaten) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    M::KuendigeTitel(*M::RealtimeDaten, *t);
    return 0;
}

void TaiPanTitelbestand::TitelInfoAktualisieren() {
    if (M::Hauptfenster.TitelInfoAktualisieren) M::Hauptfenster.TitelInfoAktualisieren(false);
}

std::string TaiPanTitelbestand::Tickdateipfad(std::int32_t id, std::int32_t kursart) {
    auto t = Objekt(id);
    // Plain concatenation: the folder has to come with its closing separator.
    return M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart);
}

std::vector<std::int32_t> TaiPanTitelbestand::Hauptkursarten() const {
    namespace k = M::kursart;
    std::vector<std::int32_t> arten = {k::Bezahlt, k::Brief, k::Geld, k::Handelsdatei, k::BAVolumen};
    // Ten levels with bid and ask each add 20 kinds to the five above, 25 in all.
    for (int ebene = 1; ebene <= 10; ++ebene) {
        arten.push_back(k::GeldTiefe(ebene));
        arten.push_back(k::BriefTiefe(ebene));
    }
    return arten;
}

// The depth levels are already part of Hauptkursarten, so there are none left to name here.
std::vector<std::int32_t> TaiPanTitelbestand::Tiefenkursarten(std::int32_t) const { return {}; }

bool TaiPanTitelbestand::VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) {
    return M::VerschiebeTiteldateien(*Objekt(id), kursart, ziel);
}

std::int32_t TaiPanTitelbestand::LoescheTickdateien(std::int32_t id) {
    auto t = Objekt(id);
    // The cache is dropped before the files, so that ticks still in memory are not written after
    // the deletion.
    M::VerwerfeTickCache(*t);
    return M::LoescheTiteldateien(*t);
}

void TaiPanTitelbestand::HalteTickdaten(std::int32_t id, bool halten) {
    // The held object is kept here, so the release finds it even when the
    // title has left the list meanwhile.
    if (halten) {
        if (auto t = M::Titelsammlung.finde(id)) {
            M::HalteTickCache(*t, true);
            // Remembered only after the hold has been placed. An unknown number places none and
            // leaves no entry.
            gehalten_.push_back(t);
        }
        return;
    }
    // The predicate runs exactly once per entry, so each hold is released once. Two holds on the
    // same number are both released by a single call.
    std::erase_if(gehalten_, [&](const std::shared_ptr<clTitelDef>& t) {
        if (t->SymbolNr != id) return false;
        M::HalteTickCache(*t, false);
        return true;
    });
}

void TaiPanTitelbestand::SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) {
    auto t = Objekt(id);
    datei.WriteNewHeader([&](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, *t, kursart); });
}

void TaiPanTitelbestand::ErneuereKopfdaten(std::int32_t id) {
    auto t = Objekt(id);
    // Each kind has its own schritt, which keeps the four files as separate steps.
    for (std::int32_t k : {M::kursart::Bezahlt, M::kursart::Brief, M::kursart::Geld, M::kursart::BAVolumen})
        schritt([&] { M::PruefeDateikoepfe(*t, k); });
}

void TaiPanTitelbestand::Speichere() { M::SpeichereTitelliste(); }

TaiPanTitelbestand& TaiPanTitel() {
    // Created at the first call and shared by all callers, which keeps the held titles in one
    // place.
    static TaiPanTitelbestand bestand;
    return bestand;
}

}  // namespace vqx::titel
