/*
 * Fills the row list of a title chooser from the securities database and switches recording on or
 * off for chosen rows. Catalogue, watch list and search listings all add rows through
 * fuegeZeileAn, which compares each entry with Titelsammlung, while setzeAnzahl keeps the count
 * label in step and an attached view is told of the changes. Pending events run inside the longer
 * operations, so laedt_ and SucheLaeuft detect nested requests, and the two stop flags carry them
 * into the running loop. ShowKataloge has to run before ShowTitelinKatalog, which reads the
 * catalogue list stored there.
 */
#include "taipan/titel/titelauswahl.h"

#include <algorithm>
#include <exception>

#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "taipan/modul.h"
#include "taipan/titel/gemeinsam.h"

namespace vqx::taipan {

namespace M = TaiPanRTModul;

std::string AnzahlText(std::int64_t anzahl, std::int64_t vorhanden) {
    std::string t = std::to_string(anzahl) + " Titel";
    if (vorhanden > 0) t += ", davon " + std::to_string(vorhanden) + " bereits im Verzeichnis vorhanden";
    return t;
}

// A null title counts as not recorded. Bid and ask is tested first because the trades branch would
// also accept such a title; BidAsk on an inactive title has no effect. The markers differ only in
// their number of blanks.
void SetzeAktivitaet(Auswahlzeile& z, const clTitelDef* t) {
    if (t && t->Aktiv() && t->BidAsk) {
        z.Marker = "  ";
        z.Icon = 3;
    } else if (t && t->Aktiv()) {
        z.Marker = " ";
        z.Icon = 2;
    } else {
        z.Marker.clear();
        z.Icon = 1;
    }
}

// The order matters: Suchen adds the chosen index to 16 to form the search kind, so "der WPK" at
// index 1 is sent as 17.
const std::vector<std::string>& Titelauswahl::Suchkriterien() {
    static const std::vector<std::string> k = {"Wertpapieren", "der WPK", "dem Wertpapiernamen", "der WPK von Tai-Pan"};
    return k;
}

// Never returns null: a missing application or database becomes error 91. The callers call it
// inside their try blocks, which turn the error into a message.
std::shared_ptr<TPWertpapierDB> Titelauswahl::datenbank() const {
    if (!M::DIVOAnwendung)
        throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    auto db = M::DIVOAnwendung->Wertpapierdatenbank();
    if (!db) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    return db;
}

// Row positions handed to the view earlier become invalid here. The count label is left alone, so
// callers set it themselves.
void Titelauswahl::leere() {
    Zeilen.clear();
    if (ansicht_) ansicht_->ZeilenGeleert();
}

void Titelauswahl::setzeAnzahl(std::string text) {
    Anzahl = std::move(text);
    if (ansicht_) ansicht_->AnzahlGeaendert();
}

bool Titelauswahl::fuegeZeileAn(const TPEintrag& e) {
    Auswahlzeile z;
    z.SymbolNr = e.SymbolNr();
    z.WKN = e.WKN();
    z.Name = e.Name();
    z.Waehrung = e.Waehrung();
    z.Boerse = e.Boerse();
    bool vorhanden = false;
    // In choose-only mode the collection is not consulted and the result stays false, so the count
    // of known titles stays 0.
    if (!NurTitelWahlAktiv) {
        const auto t = M::Titelsammlung.finde(z.SymbolNr);
        SetzeAktivitaet(z, t.get());
        if (t) {
            z.Katalog = t->Katalog;
            z.Grau = true;
            vorhanden = true;
        }
    }
    Zeilen.push_back(std::move(z));
    // The row is stored before the view is told, so the view can already read Zeilen at that
    // index.
    if (ansicht_) ansicht_->ZeileNeu(Zeilen.size() - 1);
    return vorhanden;
}

void Titelauswahl::ShowKataloge() {
    Sanduhr sanduhr;
    try {
        // The fixed first entry shifts the positions: Kataloge[0] stands at SuchOrdner[1].
        SuchOrdner = {"Such-Auswahl"};
        Kataloge.clear();
        Boersen.clear();
        WertpapierArten.clear();
        Watchlisten.clear();
        auto db = datenbank();
        TPKatalogListe_ = db->KatalogListe();
        // A missing catalogue list counts as zero catalogues. That leads to the message below, and
        // exchanges, security types and watch lists are still filled.
        const std::int32_t n = TPKatalogListe_ ? TPKatalogListe_->Anzahl() : 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::string name = TPKatalogListe_->Element(i)->Name();
            Kataloge.push_back(name);
            SuchOrdner.push_back(name);
        }
        if (Kataloge.empty())
            ZeigeMeldung("Es können keine Kataloge gelesen werden. Prüfen Sie bitte, ob Tai-Pan RT mit dem Server "
                         "verbunden ist.",
                         meldung::OK);
        Boersen.emplace_back("- Alle Börsen -", 0);
        for (const auto& b : db->Boersen()) Boersen.emplace_back(b.Name, b.Nummer);
        WertpapierArten.emplace_back("Alle WP-Arten", 0);
        // A security type that cannot be read is passed over; the list holds
        // only those that could.
        std::vector<TPWertpapierArt> arten;
        schritt([&] { arten = db->WertpapierArten(); });
        for (const auto& a : arten) WertpapierArten.emplace_back(a.Name, a.Nummer);
        const std::int32_t w = db->WatchListenAnzahl();
        for (std::int32_t i = 1; i <= w; ++i) Watchlisten.push_back(db->WatchListe(i)->Name());
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
    }
}

void Titelauswahl::Tabwechsel() {
    leere();
    setzeAnzahl("0 Titel");
}

// The list while a catalogue or watch list is fetched: one placeholder row.
void Titelauswahl::zeigeLadezeile() {
    leere();
    // SymbolNr keeps its default 0, by which AktiviereTitel passes over this row if it is
    // selected.
    Auswahlzeile platzhalter;
    platzhalter.Name = Ladezeile;
    Zeilen.push_back(platzhalter);
    if (ansicht_) ansicht_->ZeileNeu(0);
    setzeAnzahl("0 Titel");
}

void Titelauswahl::ShowTitelinKatalog(std::optional<std::int32_t> tag) {
    // The event turn inside the loop below can lead back here. Without the laedt_ test, a nested
    // listing would empty and refill Zeilen under the running one.
    if (!tag || laedt_) return;
    laedt_ = true;
    Sanduhr sanduhr;
    std::shared_ptr<TPKatalog> AktuellerKatalog;
    std::int32_t anzahl = 0;
    try {
        zeigeLadezeile();
        KatalogladenAbbrechen = false;
        if (!TPKatalogListe_) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
        AktuellerKatalog = TPKatalogListe_->Element(*tag);
        AktuellerKatalog->Updaten();
        // The placeholder goes only after the update has succeeded, so it stays visible during the
        // wait, and the rows of the list then start at index 0.
        leere();
        anzahl = AktuellerKatalog->Count();
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
        // Must also be released on failure, otherwise every later listing would be ignored.
        laedt_ = false;
        return;
    }
    std::int64_t vorhanden = 0;
    for (std::int32_t i = 1; i <= anzahl; ++i) {
        if (KatalogladenAbbrechen) {
            // Cleared before the question, so that after a "no" the listing goes on and a new stop
            // request can ask again. A request made in the event turn at entry 50 is noticed at
            // entry 51.
            KatalogladenAbbrechen = false;
            if (ZeigeMeldung("Titelsuche in Katalog abbrechen?", meldung::JaNein) == meldung::ErgebnisJa) break;
        }
        if (i % 50 == 0) schritt([] { ereignisse().einmal(); });
        schritt([&] {
            if (fuegeZeileAn(*AktuellerKatalog->Item(i))) ++vorhanden;
        });
        setzeAnzahl(std::to_string(i) + " Titel von " + std::to_string(anzahl));
    }
    // The final text needs one row per entry. After a stop at entry 51 of 200 the label stays at
    // "50 Titel von 200".
    if (static_cast<std::int64_t>(Zeilen.size()) == anzahl) setzeAnzahl(AnzahlText(anzahl, vorhanden));
    if (ansicht_) ansicht_->Katalogkopf("Katalog (" + std::to_string(anzahl) + " Titel)");
    AktuellerKatalog.reset();
    // Released before the last event turn, so a listing requested during that turn is accepted.
    laedt_ = false;
    schritt([] { ereignisse().einmal(); });
}

void Titelauswahl::ShowTitelinWatchliste(std::optional<std::int32_t> tag) {
    if (!tag || laedt_) return;
    laedt_ = true;
    Sanduhr sanduhr;
    std::shared_ptr<TPWatchliste> liste;
    std::int32_t anzahl = 0;
    try {
        zeigeLadezeile();
        KatalogladenAbbrechen = false;
        // The list is fetched from the database by position on each call, so unlike the catalogue
        // listing this does not depend on ShowKataloge.
        liste = datenbank()->WatchListe(*tag);
        liste->Aktualisieren();
        leere();
        anzahl = liste->Anzahl();
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
        laedt_ = false;
        return;
    }
    std::int64_t vorhanden = 0;
    for (std::int32_t i = 1; i <= anzahl; ++i) {
        schritt([&] {
            if (fuegeZeileAn(*liste->Element(i))) ++vorhanden;
        });
        setzeAnzahl(AnzahlText(i, vorhanden));
    }
    liste.reset();
    laedt_ = false;
    schritt([] { ereignisse().einmal(); });
}

// ---- Search -------------------------------------------------------------------------

bool Titelauswahl::Suchen(const Suchanfrage& a) {
    // A second call during a search only leaves a stop request; the outer call's loop sees it
    // after its next event turn.
    if (SucheLaeuft) {
        SucheAbbrechen = true;
        return true;
    }
    SucheLaeuft = true;
    // Either a term or a particular exchange is enough; only the lack of both is refused.
    if (a.boersenIndex == 0 && a.begriff.empty()) {
        ZeigeMeldung("Geben Sie bitte zunächst einen Suchbegriff ein oder wählen Sie einen bestimmten Börsenplatz.",
                     meldung::OK);
        // The view has not been told of a running search yet, so resetting the flag needs no
        // notification.
        SucheLaeuft = false;
        return false;
    }
    {
        Sanduhr sanduhr;
        SucheAbbrechen = false;
        if (ansicht_) ansicht_->SuchzustandGeaendert();
        try {
            auto ergebnis = datenbank()->Suchen(static_cast<std::int16_t>(16 + a.kriterium), a.begriff, a.boerse, a.art);
            if (!ergebnis) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
            std::int32_t ab = 1;
            while (!SucheAbbrechen) {
                const std::int32_t letzter = ShowSuchergebnisTitel(*ergebnis, ab);
                ereignisse().einmal();
                // A block that gets no further than its start ends the search. With 1200 hits the
                // blocks end at 501, 1002 and 1200; the next call starts at 1201, lists nothing,
                // returns 0 and stops the loop.
                if (SucheAbbrechen || letzter <= ab) break;
                // Tested after whole blocks, so the list can exceed the limit: 29 full blocks give
                // 14529 hits and pass, the 30th reaches 15030 and stops.
                if (letzter > SuchHoechstzahl) {
                    ZeigeMeldung("Suche wird aufgrund der zu hohen Anzahl Treffer abgebrochen. Schränken Sie die "
                                 "Suche bitte stärker ein.",
                                 meldung::OK);
                    break;
                }
                ab = letzter + 1;
            }
        } catch (const std::exception& f) {
            ZeigeMeldung("Fehler bei der Suche aufgetreten: " + Fehlertext(f), meldung::OK);
        }
        SucheAbbrechen = false;
        // Both flags are reset before the view is notified below, so it reads the finished state,
        // after an error as well.
        SucheLaeuft = false;
    }
    if (ansicht_) ansicht_->SuchzustandGeaendert();
    return true;
}

std::int32_t Titelauswahl::ShowSuchergebnisTitel(const TPSuchergebnis& ergebnis, std::int32_t ab) {
    std::int32_t letzter = 0;
    try {
        // Only the first block starts afresh. Later blocks append, and AnzahlVorhanden is a member
        // so that its count carries on from block to block.
        if (ab == 1) {
            leere();
            setzeAnzahl("0 Titel");
            AnzahlVorhanden = 0;
        }
        if (ergebnis.Anzahl() == 0) {
            ZeigeMeldung("Keine Titel gefunden!", meldung::OK);
            return 0;
        }
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
        schritt([] { ereignisse().einmal(); });
        return letzter;
    }
    Sanduhr sanduhr;
    for (std::int32_t i = ab; i <= ab + Suchblock - 1; ++i) {
        std::int32_t n = 0;
        try {
            // Asked again for each position, so the end follows the current count. If it cannot be
            // read, the position is skipped, and the block size still bounds the loop.
            n = ergebnis.Anzahl();
        } catch (...) {
            continue;
        }
        if (i > n) break;
        schritt([&] {
            auto treffer = ergebnis.Treffer(i);
            // Set as soon as the hit is fetched, so paging moves past it even if adding its row
            // fails.
            letzter = i;
            if (fuegeZeileAn(*treffer)) ++AnzahlVorhanden;
        });
        setzeAnzahl(AnzahlText(i, AnzahlVorhanden));
    }
    schritt([] { ereignisse().einmal(); });
    return letzter;
}

// ---- Activation -------------------------------------------------------------------

bool Titelauswahl::AktiviereTitel(bool aktiv, bool bidAsk, int tab, const std::optional<std::string>& ordner,
                                  const std::vector<std::size_t>& auswahl) {
    Sanduhr sanduhr;
    std::string katalog;
    try {
        if (!ordner) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
        katalog = M::BereinigeOrdnername(*ordner);
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
        return true;
    }
    // Switching off needs no folder, and neither do the other tabs at this point.
    if (tab == 2 && katalog.empty() && aktiv) {
        ZeigeMeldung("Geben Sie bitte einen Ordner an, indem die Daten für die aktivierten Titel gespeichert werden "
                     "sollen (die Angabe des Ordners ist jedoch nur bei der erstmaligen Aktivierung relevant).",
                     meldung::OK);
        return false;
    }
    const auto rt = M::RealtimeDaten;
    // Subscribes the title; a refusal leaves it off.
    auto abonniere = [&](clTitelDef& t, Auswahlzeile& z) {
        try {
            // Missing realtime data takes the same path as a refused subscription: the title ends
            // up inactive and the row shows icon 1.
            if (!rt) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
            M::AbonniereTitel(*rt, t);
            SetzeAktivitaet(z, &t);
        } catch (...) {
            t.setzeAktiv(false);
            t.BidAsk = false;
            SetzeAktivitaet(z, nullptr);
        }
    };
    for (std::size_t index : auswahl) {
        if (index >= Zeilen.size()) continue;
        Auswahlzeile& z = Zeilen[index];
        // The placeholder row has no security behind it.
        if (z.SymbolNr <= 0) continue;
        schritt([&] {
            auto t = M::Titelsammlung.finde(z.SymbolNr);
            if (t) {
                // A title already in the requested state keeps its subscription and its place in
                // the collection.
                if (t->Aktiv() != aktiv || t->BidAsk != bidAsk) {
                    // The old subscription is cancelled while the title still carries its old
                    // flags. Going from trades to bid and ask therefore cancels first and then
                    // subscribes anew.
                    if (t->Aktiv() && rt) schritt([&] { M::KuendigeTitel(*rt, *t); });
                    t->setzeAktiv(aktiv);
                    t->BidAsk = bidAsk;
                    if (aktiv)
                        abonniere(*t, z);
                    else
                        SetzeAktivitaet(z, nullptr);
                    // Last in the collection: the order in which titles were last changed.
                    M::Titelsammlung.entferne(t->SymbolNr);
                    M::Titelsammlung.fuegeAn(t);
                }
            } else {
                t = std::make_shared<clTitelDef>();
                t->SymbolNr = z.SymbolNr;
                t->Name = z.Name;
                t->WKN = z.WKN;
                t->Börsenplatz = z.Boerse;
                t->Katalog = katalog;
                t->setzeAktiv(aktiv);
                t->BidAsk = bidAsk;
                t->NewHeaderFormat = true;
                t->ZugefuegtAm = oleJetzt();
                if (!M::Titelsammlung.fuegeAn(t)) {
                    SetzeAktivitaet(z, nullptr);
                    // Leaves only this row's step: nothing is subscribed and the row is not
                    // greyed, but the view is still told and the next row follows.
                    return;
                }
                if (aktiv)
                    abonniere(*t, z);
                else
                    SetzeAktivitaet(z, nullptr);
            }
            // A title that was already known shows its own folder here, not the one passed to this
            // call.
            z.Katalog = t->Katalog;
            z.Grau = true;
        });
        if (ansicht_) ansicht_->ZeileGeaendert(index);
    }
    std::int64_t mitKatalog = 0;
    // Counts over the whole list, not just the selection: each row with a folder name adds 1.
    for (const auto& z : Zeilen) mitKatalog += !z.Katalog.empty();
    setzeAnzahl(AnzahlText(static_cast<std::int64_t>(Zeilen.size()), mitKatalog));
    if (M::Hauptfenster.TitelInfoAktualisieren) schritt([] { M::Hauptfenster.TitelInfoAktualisieren(false); });
    if (!katalog.empty()) M::MerkeKatalog(katalog);
    return true;
}

}  // namespace vqx::taipan
