/*
 * Lets the user choose titles from list files and takes them into the title collection. The ".scr"
 * files of a folder are listed, and a chosen one is sent as a request while a timer watches for a
 * late answer. An answer replaces the rows shown, and marked rows are then switched on or off in
 * the shared collection or added to it. Changes to rows and timer are made first and then reported
 * to the view, if there is one. The title list is saved on closing.
 */
#include "bis/titel/titelauswahl.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "bis/nachrichten.h"
#include "core/dateinamen.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {

// A ".scr" with more than this cannot make a request of at most 65535 bytes
// (each entry takes at least 8 characters); a longer file is not read whole.
constexpr std::uint64_t HoechsteKurslistengroesse = std::uint64_t{1} << 20;

// Accepts a text only if all of it is a number that fits T: blanks, a leading plus or trailing
// characters fail, and so does "40000" for a 16-bit target. On false, wert may already have been
// changed: "12a" leaves 12 in it.
template <class T>
bool ganz(std::string_view s, T& wert) {
    const char* ende = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), ende, wert);
    return !s.empty() && ec == std::errc() && p == ende;
}

// The name is lowered first, so "LISTE.SCR" counts too.
bool endetAufScr(const std::string& name) { return endetMit(klein(name), ".scr"); }

void sanduhr(bool an) {
    if (M::Hauptfenster.Sanduhr) M::Hauptfenster.Sanduhr(an);
}

void zeigeFehler(const std::exception& e) {
    ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
}

// An inactive title shows 1 whatever its BidAsk says; an active one shows 2, or 3 with BidAsk.
// AktiviereMarkierteTitel uses the same numbers.
int iconFuer(const clTitelDef& t) {
    if (!t.Aktiv()) return 1;
    return t.BidAsk ? 3 : 2;
}

}  // namespace

std::string M::BereinigeOrdnername(std::string_view text) {
    // The qualifier is needed: without it the lookup would stop at the function of the same name
    // in BIS_VQXModul, which takes no character set.
    return vqx::BereinigeOrdnername(text, KatalognamenZeichen);
}

// Three outcomes: true when the transport reports more than 0 for the message, false when the file
// yields no request or nothing was sent, and an exception for other read errors or a missing
// transport. FordereKurslisteAn turns the last two into different messages.
bool AnfragenUndAuswertungen::SendeKurslistenanfrage(const std::string& Datei) {
    // The file is read whole and closed at once: nothing stays open on any path.
    auto inhalt = leseDatei(Datei, HoechsteKurslistengroesse);
    if (!inhalt) {
        // A file that is missing or over the size limit is answered with false, like one whose
        // content cannot be used; other errors are worth a message of their own.
        if (errno == ENOENT || errno == EFBIG) return false;
        throw Laufzeitfehler(75, "Fehler beim Zugriff auf Pfad/Datei: " + Datei + " (" +
                                     systemFehlertext(errno) + ")");
    }
    const auto datei = leseKurslistendatei(*inhalt);
    if (!datei) return false;
    const auto text = Kurslistenanfragetext(*datei);
    if (!text) return false;
    if (!M::Transport)
        throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    const auto nachricht = baueNachricht(
        {M::EigenerSlot, 0, untercode::Kursliste, nachrichtentyp::Anfrage}, zuAnsi(*text));
    return M::Transport->Senden(slot::Anfragen, nachricht.data(),
                                static_cast<std::int32_t>(nachricht.size())) > 0;
}

std::string Zeitablaufhinweis() {
    return "Es erfolgt länger als erwartet keine Rückmeldung vom BIS-Server. Dies kann bedeuten, "
           "dass die gewählte Kursliste keine Titel liefert. Prüfen Sie bitte auch die folgenden "
           "Voraussetzungen:\r\n\r\n- Haben Sie bei b.i.s den Slot 26 für sich freischalten "
           "lassen?\r\n- Ist die BIS-Software gestartet?\r\n- Ist der Datenfeed aktiv?\r\n\r\n"
           "Starten Sie VQX für BIS neu, wenn alle Voraussetzungen erfolgt sind.";
}

// ---- Folder and listing -----------------------------------------------------------

bool Kurslistenauswahl::LadeOrdner() {
    // False means that no folder has been stored yet; the listing is then left untouched.
    // OrdnerGewaehlt writes the value read here.
    Ordner = registry::lese(M::AppName, "Kurslisten", "Pfad", "");
    if (Ordner.empty()) return false;
    KurslistenAuswahlZeigen();
    return true;
}

void Kurslistenauswahl::KurslistenAuswahlZeigen() {
    if (Ordner.empty()) return;
    Kurslisten.clear();
    // The names were cleared before this, and the view is told in any case. A folder that cannot
    // be opened thus ends as an empty list instead of showing the previous folder's names.
    if (DIR* d = io::oeffneOrdner(Ordner)) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (endetAufScr(name) && dateiExistiert(mitTrenner(Ordner) + name))
                Kurslisten.push_back(name);
        }
        ::closedir(d);
    }
    // Listed as a Windows folder lists them: by name, whatever the letter case.
    std::sort(Kurslisten.begin(), Kurslisten.end(),
              [](const std::string& a, const std::string& b) { return klein(a) < klein(b); });
    if (ansicht_) ansicht_->KurslistenGeaendert();
}

// Takes the path of a file and keeps everything up to and including the last slash:
// "/daten/listen/a.scr" gives "/daten/listen/". A path without a slash changes nothing, neither
// the stored folder nor the listing.
void Kurslistenauswahl::OrdnerGewaehlt(const std::string& datei) {
    const auto pos = datei.rfind('/');
    if (pos == std::string::npos) return;
    Ordner = datei.substr(0, pos + 1);
    registry::schreibe(M::AppName, "Kurslisten", "Pfad", Ordner);
    KurslistenAuswahlZeigen();
}

// ---- Request and time-out -----------------------------------------------------------

void Kurslistenauswahl::FordereKurslisteAn(const std::string& name) {
    try {
        Anfragezeit = 0;
        leereZeilen();
        if (AnfragenUndAuswertungen::SendeKurslistenanfrage(mitTrenner(Ordner) + name)) {
            // The waiting row has no Tag, so AktiviereMarkierteTitel passes over it even if it is
            // marked. The next answer clears it along with the other rows.
            Auswahlzeile warten;
            warten.Name = Wartezeile;
            neueZeile(std::move(warten));
            setzeZeitgeber(true);
            Anfragezeit = sekundenSeitMitternacht();
        } else {
            ZeigeMeldung(Formatmeldung, meldung::OK);
        }
    } catch (const std::exception& e) {
        zeigeFehler(e);
    }
}

void Kurslistenauswahl::Zeitgeber_Timer() {
    // The hint is modal and the timer runs on while it is shown: one at a time.
    if (!ZeitgeberAn || hinweisOffen_) return;
    // Both times are narrowed to float alike before they are compared. Late in the day a float
    // still resolves about 1/128 second, ample for a limit of 20 seconds.
    const float jetzt = static_cast<float>(sekundenSeitMitternacht());
    const float anfrage = static_cast<float>(Anfragezeit);
    // More than 20 seconds must have passed: for a request at 100 nothing happens at 120, but the
    // hint comes at 120.5. A request at 86395 checked at 3 lies in the future by the clock and
    // goes to the other branch.
    if (anfrage <= jetzt && jetzt - anfrage > 20.0f) {
        hinweisOffen_ = true;
        ZeigeMeldung(Zeitablaufhinweis(), meldung::OK);
        hinweisOffen_ = false;
        // An answer that came while the hint was open has ended the wait.
        if (ZeitgeberAn) Anfragezeit = sekundenSeitMitternacht();
    } else if (anfrage > jetzt) {
        Anfragezeit = sekundenSeitMitternacht();  // past midnight: the wait starts again
    }
}

// ---- Answers ------------------------------------------------------------------------

void Kurslistenauswahl::KurslisteDarstellen(const std::uint8_t* Puffer, std::int32_t Laenge) {
    // Rows and wait are dealt with before the answer is decoded. One that cannot be read therefore
    // leaves an empty list and no later time-out hint.
    leereZeilen();
    Anfragezeit = 0;
    setzeZeitgeber(false);
    const auto zeilen = leseKurslistenantwort(Puffer, Laenge);
    if (!zeilen) return;
    for (const Kurslistenzeile& k : *zeilen) {
        const BISSchluessel& s = k.schluessel;
        Auswahlzeile z;
        // Set before the lookup, so that a title not in the collection shows as inactive.
        z.Icon = 1;
        schritt([&] {
            const auto titel = M::Titelsammlung.finde(M::BildeTitelschluessel(
                s.SymbolNr, s.Feldnummer, s.Kontraktcode1, s.Kontraktcode2));
            if (titel) z.Icon = iconFuer(*titel);
        });
        // Keeps the raw place, expiry and strike, since the display texts cannot be turned back
        // into them. AktiviereMarkierteTitel splits this in the same order and insists on three
        // parts, for example "1;60;0".
        z.Tag = std::to_string(s.Feldnummer) + ";" + std::to_string(s.Kontraktcode1) + ";" +
                std::to_string(s.Kontraktcode2);
        z.Name = k.name;
        // Code 0 means no expiry, and a strike of 0 none either, so a share keeps its bare name.
        if (s.Kontraktcode1 != 0)
            z.Name += " " + Hauptmodul::BildeKontraktkennung(s.Feldnummer, s.Kontraktcode1,
                                                             s.Kontraktcode2);
        if (s.Kontraktcode2 != 0) z.Name += " " + std::to_string(s.Kontraktcode2);
        z.WKN = std::to_string(s.SymbolNr);
        z.Symbol = k.symbol;
        z.Handelsplatz = M::ErmittleHandelsplatzName(s.Feldnummer);
        neueZeile(std::move(z));
    }
}

void Kurslistenauswahl::ShowSuchergebnis_1(const std::uint8_t* Puffer, std::int32_t Laenge,
                                           bool Ab18) {
    const auto zeilen = leseSuchantwort(Puffer, Laenge, Ab18);
    leereZeilen();
    // The old rows go in any case, but only a result with hits ends the wait for an answer. An
    // empty one leaves the timer running.
    if (!zeilen.empty()) {
        Anfragezeit = 0;
        setzeZeitgeber(false);
    }
    for (const Suchergebniszeile& s : zeilen) {
        // Tag stays empty because a hit carries no expiry or strike; such rows can be looked at
        // but not activated.
        Auswahlzeile z;
        z.Name = s.name;
        z.WKN = std::to_string(s.WKN);
        z.Symbol = s.symbol;
        z.Handelsplatz = M::ErmittleHandelsplatzName(s.Handelsplatz);
        neueZeile(std::move(z));
    }
}

// ---- Activation ---------------------------------------------------------------------

void Kurslistenauswahl::AktiviereMarkierteTitel(const std::string& kursliste,
                                                const std::vector<std::size_t>& markiert,
                                                bool Aktivieren, bool BidAsk) {
    // The hourglass has to be taken away on each way out, hence the second call in the early
    // return below.
    sanduhr(true);
    std::string katalog;
    try {
        // The list's name becomes the catalogue of new titles, so it is checked before any title
        // is touched.
        if (kursliste.empty())
            throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
        katalog = M::BereinigeOrdnername(kursliste);
    } catch (const std::exception& e) {
        zeigeFehler(e);
        sanduhr(false);
        return;
    }
    // Gathers the titles that go from inactive to active, so that the data stream is started once
    // for all of them after the loop. A title that merely changes BidAsk is not among them.
    std::vector<std::shared_ptr<clTitelDef>> neuAktiv;
    const int icon = !Aktivieren ? 1 : (BidAsk ? 3 : 2);
    for (std::size_t i = 0; i < Zeilen.size(); ++i) {
        // Walking over the rows and not over markiert means that a position given twice is handled
        // once and one beyond the end is ignored.
        if (std::find(markiert.begin(), markiert.end(), i) == markiert.end()) continue;
        Auswahlzeile& z = Zeilen[i];
        if (z.Tag.empty()) continue;  // a search result names no contract
        schritt([&] {
            const auto teile = teileText(z.Tag, ';');
            std::int16_t hp = 0, verfall = 0, preis = 0;
            std::int32_t wkn = 0;
            // The 16-bit targets also enforce the range the key needs: a code above 32767 is
            // refused instead of being cut off.
            if (teile.size() != 3 || !ganz(teile[0], hp) || !ganz(teile[1], verfall) ||
                !ganz(teile[2], preis) || !ganz(z.WKN, wkn))
                throw Laufzeitfehler(13, "Typen unverträglich");
            const std::string schluessel = M::BildeTitelschluessel(wkn, hp, verfall, preis);
            if (auto titel = M::Titelsammlung.finde(schluessel)) {
                // Leaves only the step for this row; the loop goes on with the next.
                if (titel->Aktiv() == Aktivieren && titel->BidAsk == BidAsk) return;
                // Must come before Aktiv(Aktivieren), which overwrites the old state that this
                // test asks for.
                if (Aktivieren && !titel->Aktiv()) neuAktiv.push_back(titel);
                titel->Aktiv(Aktivieren);
                titel->BidAsk = BidAsk;
                z.Icon = icon;
            } else {
                // An unknown title is added even when the user is switching off; it then stands in
                // the collection as inactive.
                auto t = std::make_shared<clTitelDef>();
                t->Name = z.Name;
                t->WKN = z.WKN;
                t->SymbolNr = Wert::text(z.Symbol);
                t->ExpireDatum = Wert::text(std::to_string(verfall));
                t->ExpirePreis = Wert::text(std::to_string(preis));
                t->Handelsplatz = Wert::text(std::to_string(hp));
                t->Katalog = katalog;
                t->Aktiv(Aktivieren);
                t->BidAsk = BidAsk;
                t->TitelID = Wert::text(schluessel);
                // Key and WKNID come from the same four numbers here but part later: a change of
                // place in the properties dialog gives a new key and keeps WKNID.
                t->WKNID = Wert::text(M::BildeTitelkennung(wkn, hp, verfall, preis));
                // The row shows inactive until the collection has taken the title. If fuegeAn
                // refuses it, this icon stays and no quotes are requested for it.
                z.Icon = 1;
                if (!M::Titelsammlung.fuegeAn(schluessel, t)) return;
                if (Aktivieren) neuAktiv.push_back(t);
                z.Icon = icon;
            }
        });
        if (ansicht_) ansicht_->ZeileGeaendert(i);
    }
    // Titles shown as recorded get their quotes from now on, not after a restart.
    if (!neuAktiv.empty()) schritt([&] { M::InitialisiereDatenstrom(neuAktiv, false); });
    if (M::Hauptfenster.TitelInfoAktualisieren)
        schritt([] { M::Hauptfenster.TitelInfoAktualisieren(false); });
    schritt([&] {
        // Done once after the rows and only if the name is new, even when no title was added.
        if (!M::Katalogsammlung.enthaelt(katalog)) M::Katalogsammlung.fuegeAn(katalog);
    });
    sanduhr(false);
}

void Kurslistenauswahl::Schliesse() {
    // AktiviereMarkierteTitel changes the collection without calling this, so closing is the point
    // where the choices are written out.
    schritt([] { M::SpeichereTitelliste(); });
    if (M::Hauptfenster.TitelInfoAktualisieren)
        schritt([] { M::Hauptfenster.TitelInfoAktualisieren(false); });
}

// ---- Rows ---------------------------------------------------------------------------

void Kurslistenauswahl::leereZeilen() {
    Zeilen.clear();
    if (ansicht_) ansicht_->ZeilenGeleert();
}

void Kurslistenauswahl::neueZeile(Auswahlzeile z) {
    Zeilen.push_back(std::move(z));
    // Reported after the append, so the position passed on already leads to the new row.
    if (ansicht_) ansicht_->ZeileNeu(Zeilen.size() - 1);
}

void Kurslistenauswahl::setzeZeitgeber(bool an) {
    // Setting the same state again is not reported, so a second request during a wait leaves the
    // view's timer alone.
    if (ZeitgeberAn == an) return;
    ZeitgeberAn = an;
    if (ansicht_) ansicht_->ZeitgeberGeaendert();
}

}  // namespace vqx::bis
