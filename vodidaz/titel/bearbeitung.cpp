/*
 * Applies confirmed edit values to one title in a fixed order: check everything, leave the feed
 * under the old key, change the fields, rename the key, rewrite the file headers, rejoin. Each
 * check comes before the first change, so a refusal leaves the title as it was.
 */
#include "vodidaz/titel/bearbeitung.h"

#include <cmath>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "recorder/titelverwaltung.h"
#include "vodidaz/modul.h"
#include "vodidaz/titel/aufzeichnung.h"
#include "vodidaz/titel/vodidaztitelbestand.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {
// Checks the text again, so a caller without the dialog gets error 13 instead of a wrong
// correction.
double korrekturInTagen(const std::string& text) {
    double sekunden = 0;
    if (!vqx::titel::PruefeZeitkorrektur(text, sekunden).empty())
        throw Laufzeitfehler(13, "Typen unverträglich");
    return vqx::titel::SekundenInTage(sekunden);
}

const Tabelleneintrag& eintragVon(const Namensliste& liste, const std::string& name) {
    const Tabelleneintrag* e = liste.finde(name);
    if (!e) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return *e;
}
}  // namespace

std::optional<std::string> UebernehmeTitelbearbeitung(std::int32_t id, const Titelbearbeitung& neu) {
    VodidazTitelbestand& bestand = VodidazTitel();
    auto t = bestand.Objekt(id);
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    // Converted ahead of both branches, so a bad text throws before any field changes.
    const double korrektur = korrekturInTagen(neu.ZeitkorrekturSekunden);
    if (!neu.HasChanged) {
        t->UseMarkttiefe = neu.UseMarkttiefe;
        t->ZeitKorrektur = korrektur;
        t->LöscheMT();
        return std::nullopt;
    }
    const std::string symbol = trimme(neu.Symbol);
    const Tabelleneintrag& markt = eintragVon(M::Marktliste, trimme(neu.Börsenplatz));
    const Tabelleneintrag& typ = eintragVon(M::Wertpapiertypliste, trimme(neu.Typ));
    // Symbol ABC with type number 1 and venue number 2 gives "ABC@1@2". Finding the edited title
    // itself under this key is no conflict, as when a field was touched but kept its value.
    const std::string schluessel = symbol + "@" + std::to_string(typ.nummer) + "@" + std::to_string(markt.nummer);
    if (auto anderer = M::Titel.finde(schluessel); anderer && anderer != t)
        return "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!";

    const bool warAktiv = t->Aktiv();
    const bool bidAsk = t->BidAsk;
    // Only the edited title leaves and rejoins the feed.
    if (warAktiv) titel::SchalteAufzeichnung({t->ID}, false, bidAsk);
    t->Symbol = symbol;
    t->Börsenplatz = markt.name;
    t->BörsenplatzNr = markt.nummer;
    t->Typ = typ.name;
    t->TypNr = typ.nummer;
    t->UseMarkttiefe = neu.UseMarkttiefe;
    t->ZeitKorrektur = korrektur;
    t->LöscheMT();
    // Records of the new identifiers find the title at once.
    const std::string alt = t->ID;
    // Needs the new symbol and numbers set above; the old key was kept for the rename.
    t->ErzeugeID();
    if (!M::Titel.benenneUm(alt, t->ID)) {
        // Stored under another spelling of its key (an old list): found by object.
        const auto& reihe = M::Titel.reihe();
        for (std::size_t i = 0; i < reihe.size(); ++i)
            if (reihe[i] == t) {
                M::Titel.benenneUm(std::string(M::Titel.schluessel(i)), t->ID);
                break;
            }
    }
    bestand.ErneuereKopfdaten(id);
    // SchalteAufzeichnung looks the title up by key, so this must follow the rename: under an
    // unknown key it would be skipped and stay off.
    if (warAktiv) titel::SchalteAufzeichnung({t->ID}, true, bidAsk);
    return std::nullopt;
}


}  // namespace vqx::vodidaz
