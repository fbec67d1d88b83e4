/*
 * Turns API answers into list rows and switches the titles behind them on or off in the module's
 * collections. Index members and search hits both end in BaueZeile, which joins id and place into
 * a key and reads the icon from Titeldefinitionen at that moment. SetzeAktivierung later looks up
 * the same key with "K" in front, changes or creates the definition, subscribes it through
 * AbonniereTitel and writes the resulting icon back into the row.
 */
#include "zazuvur/titel/titelauswahl.h"

#include <memory>

#include "platform/fehler.h"
#include "platform/text.h"
#include "zazuvur/modul.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur::titelauswahl {

namespace M = ZazuvurModul;
namespace T = titeldef;

const std::vector<Textpaar>& Indexkataloge() {
    static const std::vector<Textpaar> k = {{"Dax30", "Dax 30"},
                                            {"TecDax30", "TecDax 30"},
                                            {"EuroStoxx50", "Euro Stoxx 50"},
                                            {"SDax", "SDax"},
                                            {"MDax", "MDax"}};
    return k;
}

// The key goes to the API, while the folder comes from the shown text: "EuroStoxx50" is filed
// under what BereinigeOrdnername makes of "Euro Stoxx 50".
std::string Indexordner(const std::string& indexSchluessel) {
    for (const auto& k : Indexkataloge())
        if (indexSchluessel == k.schluessel) return M::BereinigeOrdnername(k.text);
    return M::BereinigeOrdnername(indexSchluessel);
}

const std::vector<Textpaar>& Wertpapierarten() {
    static const std::vector<Textpaar> a = {{"S", "Aktien"},  {"W", "Warrants"}, {"C", "Zertifikate"},
                                            {"F", "Fonds"},   {"I", "Indizes"},  {"U", "Futures"},
                                            {"B", "Bonds"},   {"X", "Andere"},   {"", "Alle"}};
    return a;
}

Platzwahl LeseBoersenplaetze(api::TradingApi& sf) {
    Platzwahl w;
    auto plaetze = sf.TradingPlaces();
    if (!plaetze) return w;
    for (std::int32_t i = 0; i < plaetze->Count(); ++i) {
        auto p = plaetze->Item(i);
        if (!p || !p->HasCode || p->Code.empty()) continue;
        w.eintraege.push_back({p->HasName && !p->Name.empty() ? p->Name : p->Code, p->Code});
    }
    if (w.eintraege.empty()) return w;
    // The preselection counts the entries kept, not the API's positions: a place without a code,
    // then "FRA", then "ETR" gives 1.
    w.vorwahl = 0;
    for (std::size_t i = 0; i < w.eintraege.size(); ++i)
        if (w.eintraege[i].code == "ETR") {
            w.vorwahl = static_cast<int>(i);
            break;
        }
    return w;
}

std::vector<std::string> Ordnerwahl() {
    std::vector<std::string> r{SuchOrdner};
    // The search folder already stands first, so a catalogue that matches it is left out and the
    // choice shows it once.
    for (const std::string& k : M::Kataloge.namen())
        if (!gleichOhneFall(k, SuchOrdner)) r.push_back(k);
    return r;
}

// BidAsk counts only while Aktiv is set: a stored title with Aktiv off and BidAsk on still gives
// 1. A definition whose switches cannot be read also shows as off.
int SymbolFuer(const std::string& titelschluessel) {
    const Wert* t = M::Titeldefinitionen.finde("K" + titelschluessel);
    if (!t) return SymbolAus;
    try {
        if (!M::Schalter(*t, T::Aktiv)) return SymbolAus;
        return M::Schalter(*t, T::BidAsk) ? SymbolAlle : SymbolBezahlt;
    } catch (...) {
        return SymbolAus;
    }
}

Zeile BaueZeile(const std::string& id, const std::string& name, const std::string& platz) {
    Zeile z;
    z.Name = name;
    z.WKN = id;
    z.Boersenplatz = platz;
    z.Tag = id + "@" + platz;
    // Needs the finished Tag: id "ABC" at "ETR" gives "ABC@ETR", which is looked up as "KABC@ETR".
    z.symbol = SymbolFuer(z.Tag);
    return z;
}

std::vector<Zeile> ListeIndex(api::TradingApi& sf, const std::string& indexSchluessel,
                              Katalogplatz platz) {
    auto anfrage = sf.NewIndexRequest();
    anfrage->IndexName = indexSchluessel;
    auto mitglieder = sf.GetIndexMembers(*anfrage);
    std::vector<Zeile> zeilen;
    if (!mitglieder || mitglieder->Count() == 0) return zeilen;
    std::shared_ptr<api::InstrumentList> liste;
    std::shared_ptr<api::Liste<api::InstrumentDetail>> details;
    // If the list object cannot be created, `liste` stays null and the result is empty.
    schritt([&] {
        liste = sf.NewInstrumentList();
        // The members count from 1.
        for (std::int32_t i = 1; i <= mitglieder->Count(); ++i)
            schritt([&] {
                auto m = mitglieder->Item(i);
                auto abfrage = sf.NewInstrumentQuery();
                abfrage->Id = m->Instrument->Id;
                abfrage->Qualifier = m->Instrument->Qualifier;
                liste->Add(abfrage);
            });
    });
    if (!liste) return zeilen;
    schritt([&] { details = sf.GetInstrumentDetails(*liste); });
    if (!details) return zeilen;
    for (std::int32_t i = 0; i < details->Count(); ++i)
        schritt([&] {
            auto d = details->Item(i);
            std::string ort = platz == Katalogplatz::Xetra       ? "ETR"
                              : platz == Katalogplatz::Frankfurt ? "FRA"
                                                                 : std::string();
            // Detail i answers member i + 1 (the details come in query order).
            if (platz == Katalogplatz::Standard)
                ort = mitglieder->Item(i + 1)->Instrument->TradingPlace;
            zeilen.push_back(BaueZeile(d->Id, d->Name, ort));
        });
    return zeilen;
}

std::shared_ptr<api::Liste<api::SearchHit>> Suche(api::TradingApi& sf,
                                                   const std::string& suchbegriff,
                                                   const std::string& art) {
    auto anfrage = sf.NewSearchRequest();
    anfrage->SearchText = suchbegriff;
    // "Alle" has the empty key, so SecurityType is then left as the new request has it.
    if (!art.empty()) anfrage->SecurityType = art;
    return sf.Search(*anfrage);
}

// Each hit is listed under the place passed in; no place is read from the hit itself. Hits count
// from 0, unlike index members.
std::vector<Zeile> ListeTreffer(const api::Liste<api::SearchHit>& treffer,
                                const std::string& platz) {
    std::vector<Zeile> zeilen;
    for (std::int32_t i = 0; i < treffer.Count(); ++i)
        schritt([&] {
            auto t = treffer.Item(i);
            zeilen.push_back(BaueZeile(t->Id, t->Name, platz));
        });
    return zeilen;
}

namespace {

void titelauswahlSchalteZeile(Zeile& z, const std::string& ordner, bool aktivieren, bool alle) {
    const std::string schluessel = "K" + z.Tag;
    if (Wert* vorhanden = M::Titeldefinitionen.finde(schluessel)) {
        // Works on a copy, because the stored entry is removed further down and `vorhanden` is not
        // usable after that. The entry stays in place during AbonniereTitel, since
        // InitSubscription looks the title up there to read the last record of its trades file.
        // `ordner` is not applied here: an existing title keeps its catalogue.
        Wert t = *vorhanden;
        // Both switches must match for a row to be left alone: a trades-only title marked for all
        // price kinds differs in BidAsk and is subscribed again.
        if (M::Schalter(t, T::Aktiv) == aktivieren && M::Schalter(t, T::BidAsk) == alle) return;
        // Stopping clears Abonniert but keeps the title object, so the AbonniereTitel below reuses
        // it and InitSubscription starts its trade seam afresh.
        if (M::Schalter(t, T::Aktiv))
            schritt([&] { M::StoppeAufzeichnung(t); });
        t[T::Aktiv] = Wert::boolesch(aktivieren);
        t[T::BidAsk] = Wert::boolesch(alle);
        z.symbol = SymbolAus;
        if (aktivieren) {
            if (M::AbonniereTitel(t, alle)) {
                z.symbol = alle ? SymbolAlle : SymbolBezahlt;
            } else {
                t[T::Aktiv] = Wert::boolesch(false);
                t[T::BidAsk] = Wert::boolesch(false);
            }
        }
        // Removed and added again: the title moves to the end.
        M::Titeldefinitionen.entferne(schluessel);
        M::Titeldefinitionen.fuegeAn(schluessel, std::move(t));
        return;
    }
    z.symbol = SymbolAus;
    Wert t = M::NeuerTitelDef(z.WKN, z.WKN, z.Name, ordner, z.Boersenplatz, aktivieren, alle, true);
    // Stored before subscribing, so that InitSubscription can already find the definition. If the
    // key is taken, nothing is added or subscribed and the icon stays off.
    if (!M::Titeldefinitionen.fuegeAn("K" + M::BildeTitelschluessel(t), t)) return;
    if (!aktivieren) return;  // stored switched off
    // `t` was handed over as a copy, so a failed subscription has to clear the switches in the
    // stored entry; changing `t` would not reach it.
    Wert* gespeichert = M::Titeldefinitionen.finde("K" + M::BildeTitelschluessel(t));
    if (M::AbonniereTitel(t, alle)) {
        z.symbol = alle ? SymbolAlle : SymbolBezahlt;
    } else if (gespeichert) {
        (*gespeichert)[T::Aktiv] = Wert::boolesch(false);
        (*gespeichert)[T::BidAsk] = Wert::boolesch(false);
    }
}

}  // namespace

void SetzeAktivierung(const std::vector<Zeile*>& markiert, const std::string& ordner,
                      bool Aktivieren, bool AlleKursarten) {
    for (Zeile* z : markiert)
        if (z) schritt([&] { titelauswahlSchalteZeile(*z, ordner, Aktivieren, AlleKursarten); });
    if (auto* h = M::Hauptfenster()) schritt([&] { h->TitelInfoAktualisieren(); });
    // Runs after the rows and regardless of their outcome: a named folder joins the catalogues
    // even when the rows were switched off or failed. An empty name adds none.
    if (!ordner.empty() && !M::Kataloge.enthaelt(ordner)) M::Kataloge.fuegeAn(ordner);
}

}  // namespace vqx::zazuvur::titelauswahl
