/*
 * Moves a title's settings between the input fields (Eingaben) and a clDDETitelObjekt, checks
 * them, and either applies them or tries them out. Okay and Linktest run the same course: check
 * the input, ask before interrupting an active title, disconnect it, transfer the settings,
 * connect. Okay keeps the result in the edited or new title and restores the old state if that
 * fails; Linktest works on a throwaway title and then resumes the paused one. Connecting can wait
 * while the program ends, so both ask Hauptmodul::DDEEndet before going on.
 */
#include "dde/titeleingabe.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/einstellungen/einstellungen.h"
#include "dde/modul.h"
#include "dde/titelobjekt.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/zahlen.h"

namespace vqx::dde::Titeleingabe {

namespace {

// The order is that of Eingaben::Trennzeichen: the same index reads the setting in NeueEingaben
// and writes it in UebertrageTitelEinstellungen.
constexpr const char* titeleingabeTrennerSchluessel[4] = {"Dezimal", "Tausender", "Datum", "Zeit"};

// A link text needs both a "!" and a "|", in any order.
bool titeleingabeLinkGueltig(const std::string& s) {
    return s.find('!') != std::string::npos && s.find('|') != std::string::npos;
}

// Without a field for the focus only the page is named, as for the bounds, where a pair of values
// is at fault rather than one field.
Befund titeleingabeFehler(std::string meldung, int seite, Feld fokus = Feld::Keins) {
    Befund b;
    b.gut = false;
    b.meldung = std::move(meldung);
    b.seite = seite;
    b.fokus = fokus;
    return b;
}

Befund titeleingabeLinkFehler(const char* feldname, int seite, Feld fokus) {
    return titeleingabeFehler(std::string("Ungültige Verbindungsinformation für das ") + feldname +
                                  "! Das Format für DDE-Verbindungen lautet: \rSERVER|THEMA!ELEMENT",
                              seite, fokus);
}

// Counts characters, not bytes: UTF-8 continuation bytes have the top bits 10 and are left out. An
// "ä" is C3 A4; A4 & C0 is 80, so it counts once and passes as a single separator.
std::size_t titeleingabeZeichenzahl(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Unreadable text is an exception here, not a Befund. PruefeFeld is the check that answers with a
// message for the user.
double titeleingabeZahl(const std::string& text) {
    double wert = 0;
    if (!leseZahl(text, wert)) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
    return wert;
}

// A tick file of the new WKN stands in the way of the old one's rename
// (also when only the letter case differs, on a file system that tells them
// apart).
bool titeleingabeDateiImWeg(const std::string& alt, const std::string& neu) {
    if (alt == neu) return false;
    const std::string a = Hauptmodul::Tickdateipfad(alt), n = Hauptmodul::Tickdateipfad(neu);
    if (!Hauptmodul::DateiExistiert(a) || !Hauptmodul::DateiExistiert(n)) return false;
    std::error_code fehler;
    // Two names that lead to one file are no obstacle. If the comparison itself fails, equivalent
    // returns false and the file counts as being in the way.
    return !std::filesystem::equivalent(a, n, fehler);
}

// The tick file follows the WKN; never over another file.
void titeleingabeDateiFolgt(const std::string& alt, const std::string& neu) {
    // A new title has no old WKN and so no file to take along.
    if (alt.empty() || alt == neu) return;
    const std::string a = Hauptmodul::Tickdateipfad(alt), n = Hauptmodul::Tickdateipfad(neu);
    if (!Hauptmodul::DateiExistiert(a)) return;
    // RENAME_NOREPLACE checks and renames in one step. A file that appeared after
    // titeleingabeDateiImWeg looked makes this fail with EEXIST instead of being overwritten.
    int r = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, n.c_str(), RENAME_NOREPLACE);
    // The same file under another letter case (a file system that ignores case).
    if (r != 0 && errno == EEXIST && gleichOhneFall(alt, neu)) r = ::rename(a.c_str(), n.c_str());
    if (r != 0) throw Laufzeitfehler(fehlernr::DateiEAFehler, "Fehler beim Zugriff auf Pfad/Datei");
}

constexpr const char* titeleingabeWknVergeben =
    "Ein Echtzeit-Titel mit dieser WKN ist bereits vorhanden. Geben Sie bitte eine andere WKN an.";

// Holds a title's saved state for the time of a change that waits: a quit
// meanwhile saves the title as it was before the change.
class TiteleingabeStand {
public:
    // A null title is allowed and makes the object do nothing; Okay uses that for a new title,
    // Linktest when no title is paused.
    TiteleingabeStand(std::shared_ptr<clDDETitelObjekt> t, const Wert& stand) : t_(std::move(t)) {
        if (t_) t_->HalteGespeichertenStand(stand);
    }
    ~TiteleingabeStand() {
        if (t_) t_->HalteGespeichertenStand(std::nullopt);
    }
    // A copy's destructor would end the hold while the original still needs it.
    TiteleingabeStand(const TiteleingabeStand&) = delete;
    TiteleingabeStand& operator=(const TiteleingabeStand&) = delete;

private:
    std::shared_ptr<clDDETitelObjekt> t_;
};

}  // namespace

// The separators are those last transferred to a title, as UebertrageTitelEinstellungen stores
// them. Grenze holds, in this order, the price's lower and upper bound, the volume's lower and
// upper bound, and the largest change per tick in percent.
Eingaben NeueEingaben() {
    Eingaben e;
    for (int i = 0; i < 4; ++i)
        e.Trennzeichen[i] = IBModul::LeseEinstellung(Hauptmodul::AppName, "Einstellungen", titeleingabeTrennerSchluessel[i], "");
    e.Endzeit = oleZeit(23, 59, 59);
    e.Grenze = {zahlText(0.001), zahlText(1000000), zahlText(0), zahlText(1000000000), "10000"};
    return e;
}

// The values are positional and must keep the order of the members of Freigaben. The first
// condition covers both sources that need the date link, the second the one source that can have a
// time link of its own. With NurZeitPerDDE the date link supplies the time, hence the other label.
Freigaben Abhaengige(const Eingaben& e) {
    return {e.Zeitquelle == DatumUndZeitPerDDE || e.Zeitquelle == NurZeitPerDDE, e.Zeitquelle == DatumUndZeitPerDDE,
            e.UseVolume, e.AktualMethode == 1,
            e.Zeitquelle == NurZeitPerDDE ? "&Verbindungsinformation für Uhrzeit"
                                          : "&Verbindungsinformation für Datum/Uhrzeit"};
}

// Returns the message for the user, or an empty string when the text is acceptable.
std::string PruefeFeld(Feldart art, const std::string& text) {
    double wert = 0;
    const bool zahl = leseZahl(text, wert);
    switch (art) {
        case Feldart::Grenze:
            return zahl ? "" : "Geben Sie für die Gültigkeitsgrenze bitte einen Zahlenwert ein.";
        case Feldart::Pruefintervall:
            // "zahl" is asked first because wert means nothing when the text could not be read.
            // Both ends are allowed: 1 and 32000 pass, 0 does not.
            return zahl && wert >= 1 && wert <= 32000
                       ? ""
                       : "Geben Sie für das Intervall bitte einen Wert zwischen 1 und 32000 (Sekunden) ein.";
        case Feldart::Verzoegerung:
            return zahl && wert >= 0 && wert <= 32000
                       ? ""
                       : "Geben Sie für die Zeitverzögerung bitte einen Wert zwischen 0 und 32000 (Sekunden) ein.";
        // Refuses whatever reads as a number, so "5" fails although it is one character long.
        case Feldart::Trennzeichen:
            return !zahl && titeleingabeZeichenzahl(text) <= 1
                       ? ""
                       : "Geben Sie für das Trennzeichen bitte ein einzelnes nicht-numerisches Zeichen ein. Wenn Sie "
                         "kein Trennzeichen angeben, wird das Trennzeichen gemäß der Windows-Ländereinstellung "
                         "verwendet.";
    }
    return {};
}

// Stops at the first bad link and names the page and field to go to. Only links that the chosen
// settings use are checked and collected in "geprueft", so an apostrophe in a volume link does not
// matter while UseVolume is off.
Befund CheckeDDEInfos(const Eingaben& e) {
    if (!titeleingabeLinkGueltig(e.CloseLink)) return titeleingabeLinkFehler("Closefeld", Kurse, Feld::CloseLink);
    std::string geprueft = e.CloseLink;
    if (e.Zeitquelle > ZeitAusSystem) {
        if (!titeleingabeLinkGueltig(e.DatumLink)) return titeleingabeLinkFehler("Datumfeld", Datum, Feld::DatumLink);
        geprueft += e.DatumLink;
        // An empty time link is allowed: UseTime then stays off and the date link's value supplies
        // both date and time.
        if (e.Zeitquelle == DatumUndZeitPerDDE && !e.ZeitLink.empty()) {
            if (!titeleingabeLinkGueltig(e.ZeitLink)) return titeleingabeLinkFehler("Zeitfeld", Datum, Feld::ZeitLink);
            geprueft += e.ZeitLink;
        }
    }
    if (e.UseVolume) {
        if (!titeleingabeLinkGueltig(e.VolumeLink)) return titeleingabeLinkFehler("Umsatzfeld", Kurse, Feld::VolumeLink);
        geprueft += e.VolumeLink;
    }
    Befund b;
    // A warning does not refuse the input; "gut" is left as it is.
    if (geprueft.find('\'') != std::string::npos)
        b.warnung = "Die angegebenen Verbindungsinformationen enthalten Anführungszeichen. Wenn die Verbindung nicht "
                    "hergestellt werden kann, entfernen Sie bitte die Anführungszeichen.";
    return b;
}

// Checks names first, then links, then bounds, and returns the first failure. A bound that is no
// number does not come back as a Befund but throws from titeleingabeZahl.
Befund PruefeVorOk(const Eingaben& e) {
    if (e.TitelName.empty()) return titeleingabeFehler("Geben Sie bitte einen Namen für den Titel ein.", Benennung, Feld::Name);
    // The WKN becomes the name of the tick file, so it has to be valid as a file name.
    if (e.TitelWKN.empty() || !Hauptmodul::IstGueltigerDateiname(e.TitelWKN))
        return titeleingabeFehler("Geben Sie bitte eine gültige WKN für den Titel ein. Die WKN darf keines der "
                                  "folgenden Zeichen verwenden: ><*:/\\?|\"",
                                  Benennung, Feld::WKN);
    const Befund links = CheckeDDEInfos(e);
    if (!links.gut) return links;
    // Failures found after the link check still carry its apostrophe warning, so Okay shows both
    // messages.
    const auto mitWarnung = [&](Befund b) {
        b.warnung = links.warnung;
        return b;
    };
    // Written as "not greater" so that equal bounds are refused as well, and so would be a NaN,
    // for which every ordering comparison is false: 5 to 5 fails, 0 to 5 passes.
    if (!(titeleingabeZahl(e.Grenze[1]) > titeleingabeZahl(e.Grenze[0])) ||
        !(titeleingabeZahl(e.Grenze[3]) > titeleingabeZahl(e.Grenze[2])))
        return mitWarnung(titeleingabeFehler("Der größte zulässige Wert des gültigen Bereiches muß größer sein als der niedrigste "
                                  "Wert. Bitte korrigieren Sie die Angaben.",
                                  Gueltigkeit));
    if (!(titeleingabeZahl(e.Grenze[4]) > 0))
        return mitWarnung(titeleingabeFehler(
            "Die maximal erlaubte Wertänderung pro Tick muß > 0% sein. Bitte korrigieren Sie die Angabe.", Gueltigkeit));
    return links;  // passes on the apostrophe warning
}

// The way back from UebertrageTitelEinstellungen; a setting added to one belongs in the other too.
// The order of Trennzeichen and Grenze must be the same in both.
Eingaben SetzeEinstellungen(const clDDETitelObjekt& t) {
    Eingaben e;
    e.TitelName = t.TitelName;
    e.TitelWKN = t.TitelWKN;
    e.TitelInfo = t.TitelInfo;
    e.CloseLink = Hauptmodul::BildeLinktext(t.CloseLink);
    e.VolumeLink = Hauptmodul::BildeLinktext(t.VolumeLink);
    e.DatumLink = Hauptmodul::BildeLinktext(t.DateLink);
    e.ZeitLink = Hauptmodul::BildeLinktext(t.TimeLink);
    e.InitLink = Hauptmodul::BildeLinktext(t.InitLink);
    e.Zeitquelle = t.UseDate;
    e.Verzoegerung = std::to_string(t.TimeDiff);
    e.UseVolume = t.UseVolume;
    e.GesamtUmsatz = t.CalcVolumeDiff;
    e.NullUmsaetze = t.SaveNullUmsätze;
    e.Trennzeichen = {t.Dezimalzeichen, t.Tausenderzeichen, t.Datumzeichen, t.Zeitzeichen};
    e.AktualMethode = t.AktualisierungsMethode;
    e.Pruefintervall = std::to_string(t.PrüfIntervall);
    e.Startzeit = t.AktStartzeit;
    e.Endzeit = t.AktEndzeit;
    e.Grenze = {zahlText(t.CloseUntergrenze), zahlText(t.CloseObergrenze), zahlText(t.VolumeUntergrenze),
                zahlText(t.VolumeObergrenze), zahlText(t.MaxÄnderungProTick, 7)};
    return e;
}

// Writes field by field and can throw in between, at a text that is no number or at the overflow
// check, leaving the title half changed. Callers must be ready for that: Okay restores the old
// values, Linktest passes a title it throws away.
void UebertrageTitelEinstellungen(const Eingaben& e, clDDETitelObjekt& t) {
    t.TitelName = e.TitelName;
    t.TitelWKN = e.TitelWKN;
    t.TitelInfo = e.TitelInfo;
    t.VolumeLink = Hauptmodul::ZerlegeLink(e.VolumeLink);
    t.CloseLink = Hauptmodul::ZerlegeLink(e.CloseLink);
    t.DateLink = Hauptmodul::ZerlegeLink(e.DatumLink);
    t.TimeLink = Hauptmodul::ZerlegeLink(e.ZeitLink);
    // An empty init link is stored as a link holding the number 1, not as the result of splitting
    // an empty text.
    t.InitLink = e.InitLink.empty() ? DDELink(Wert::ganz32(1)) : Hauptmodul::ZerlegeLink(e.InitLink);
    t.UseDate = std::int16_t(e.Zeitquelle);
    t.TimeDiff = ganzzahl32(titeleingabeZahl(e.Verzoegerung));
    t.UseVolume = e.UseVolume;
    // A time link that is filled in but does not belong to the chosen source is kept in the title,
    // yet not used.
    t.UseTime = !e.ZeitLink.empty() && e.Zeitquelle == DatumUndZeitPerDDE;
    t.CalcVolumeDiff = e.GesamtUmsatz;
    t.SaveNullUmsätze = e.NullUmsaetze;
    t.Dezimalzeichen = e.Trennzeichen[0];
    t.Tausenderzeichen = e.Trennzeichen[1];
    t.Datumzeichen = e.Trennzeichen[2];
    t.Zeitzeichen = e.Trennzeichen[3];
    // Also makes these separators the preset for the next new title. That happens during a
    // Linktest too, as it transfers through this method.
    for (int i = 0; i < 4; ++i)
        IBModul::SchreibeEinstellung(Hauptmodul::AppName, "Einstellungen", titeleingabeTrennerSchluessel[i], e.Trennzeichen[i]);
    t.AktualisierungsMethode = std::int16_t(e.AktualMethode);
    t.PrüfIntervall = ganzzahl32(titeleingabeZahl(e.Pruefintervall));
    // Keeps only the time of day and drops whole days: 45356.5 becomes 0.5.
    t.AktStartzeit = e.Startzeit - std::floor(e.Startzeit);
    t.AktEndzeit = e.Endzeit - std::floor(e.Endzeit);
    t.CloseUntergrenze = titeleingabeZahl(e.Grenze[0]);
    t.CloseObergrenze = titeleingabeZahl(e.Grenze[1]);
    t.VolumeUntergrenze = titeleingabeZahl(e.Grenze[2]);
    t.VolumeObergrenze = titeleingabeZahl(e.Grenze[3]);
    const double aenderung = titeleingabeZahl(e.Grenze[4]);
    // Converting a double beyond the float range is undefined in C++, so 1E+39 has to be caught
    // before the cast. The negated comparison catches a NaN as well.
    if (!(std::fabs(aenderung) <= std::numeric_limits<float>::max())) throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    t.MaxÄnderungProTick = float(aenderung);
}

// Applies the input to a new title (empty tag) or to the one listed under the tag. Whatever can be
// refused is refused before the title is touched. From then on there are three ways out: kept as
// entered, put back by "zurueck", or left alone because the program ended. Errors are passed on to
// the caller after the title has been put back.
OkErgebnis Okay(const Eingaben& e, const std::string& tag) {
    const Befund b = PruefeVorOk(e);
    if (!b.warnung.empty()) ZeigeSystemMeldung(b.warnung);
    if (!b.gut) {
        ZeigeSystemMeldung(b.meldung);
        return {false, {}, b.seite, b.fokus};
    }
    const auto abgelehnt = [](const std::string& meldung) {
        ZeigeSystemMeldung(meldung);
        return OkErgebnis{false, {}, Benennung, Feld::WKN};
    };

    const bool neu = tag.empty();
    std::shared_ptr<clDDETitelObjekt> t;
    std::string altWKN;
    bool warAktiv = false;
    if (neu) {
        if (Hauptmodul::Titel.enthaelt(e.TitelWKN)) return abgelehnt(titeleingabeWknVergeben);
        t = std::make_shared<clDDETitelObjekt>();
    } else {
        t = Hauptmodul::Titel.finde(tag);
        if (!t) throw Laufzeitfehler(5, "Unzulässiger Prozeduraufruf oder ungültiges Argument");
        // Its activation waits for a server: the new settings would come
        // between its links.
        if (t->Verbindet()) {
            ZeigeSystemMeldung(TitelWirdAktiviert);
            return {false, {}, -1, Feld::Keins};
        }
        altWKN = t->TitelWKN;
        warAktiv = t->Aktiv;
        // A change of letter case alone, "abc" to "ABC", is not looked up, as the entry concerned
        // would be the title itself.
        if (!gleichOhneFall(e.TitelWKN, tag) && Hauptmodul::Titel.enthaelt(e.TitelWKN))
            return abgelehnt(titeleingabeWknVergeben);
    }
    if (!neu && titeleingabeDateiImWeg(altWKN, e.TitelWKN))
        return abgelehnt("Im Datenordner liegt bereits eine Tickdatei mit dieser WKN. Sie wird nicht überschrieben. "
                         "Geben Sie bitte eine andere WKN an.");
    // An edited title as it is before OK: what it is saved as while OK waits
    // (a quit then keeps it so, active as it was), and what it gets back when
    // it is not kept as entered.
    const Wert vorher = neu ? Wert() : t->WriteAllProperties();
    // Recording state and file name are noted before anything is disconnected or changed, as
    // "zurueck" needs both.
    const bool schrieb = !neu && t->WriteToFile();
    const std::string vorherDatei = t->DateiName;
    // Has to stay a named local: its destructor ends the hold on each return and on an exception,
    // after "zurueck" has finished.
    const TiteleingabeStand stand(neu ? nullptr : t, vorher);
    if (warAktiv) {
        if (ZeigeSystemMeldung("Sie bearbeiten einen Titel, der gerade aktiviert ist. Wenn Sie die gewählte Einstellung "
                               "übernehmen möchten, wird der bestehende Titel zuvor deaktiviert, so daß der Datenstrom "
                               "zwischenzeitlich unterbrochen ist. Dennoch fortfahren?",
                               meldung::JaNein) != meldung::ErgebnisJa)
            return {};
        t->DDETrennen();
        if (Hauptmodul::DDEEndet) return {};
    }

    // One row, showing the title as it then is.
    const auto zurueck = [&] {
        // A new title is not in the list yet and is simply dropped. When the program has ended,
        // the held state is already the one to keep.
        if (neu || Hauptmodul::DDEEndet) return;
        // The title can be connected with its new settings at this point, for example when
        // renaming the file failed. It is disconnected before the old values replace those it was
        // connected with.
        if (t->Aktiv) t->DDETrennen();
        t->LeseGespeicherteWerte(vorher);
        t->DateiName = vorherDatei;
        Hauptmodul::TitelAnmelden(*t);
        if (warAktiv && t->DDEVerbinden() && !Hauptmodul::DDEEndet) t->WriteToFile(schrieb);
        Hauptmodul::SetzeZeilentext(t->TitelWKN, spalte::DDEStatus, t->Aktiv ? "Aktiv" : "Inaktiv");
    };
    // Unregistered while it still carries the old WKN; TitelAnmelden below registers it with the
    // new one.
    if (!neu) Hauptmodul::TitelAbmelden(*t);
    try {
        if (t->Aktiv) t->DDETrennen();
        UebertrageTitelEinstellungen(e, *t);
        // A title that was inactive stays so: it is not connected, only its file is renamed and
        // given a new header.
        if (neu || warAktiv) {
            const bool verbunden = t->DDEVerbinden();
            // The program ended while the title waited: it stays saved as before OK.
            if (Hauptmodul::DDEEndet) return {};
            if (verbunden) {
                // The file is renamed only once the connection stands, and before recording
                // begins. WriteToFile goes to the path of the new WKN and would otherwise not meet
                // the ticks collected so far.
                titeleingabeDateiFolgt(altWKN, e.TitelWKN);
                t->WriteToFile(true);
            } else if (ZeigeSystemMeldung("Der Titel konnte nicht aktiviert werden! Soll der Titel dennoch "
                                          "abgespeichert und der Dialog verlassen werden?",
                                          meldung::JaNein) != meldung::ErgebnisJa) {
                zurueck();
                return {};
            }
        } else {
            titeleingabeDateiFolgt(altWKN, e.TitelWKN);
            t->DateiName = Hauptmodul::Tickdateipfad(e.TitelWKN);
            // SchreibeKopf forgets the earlier file check, so the file is examined again and the
            // header filled from the new settings; recording is off again afterwards if it was off
            // before.
            t->SchreibeKopf();  // a file that is no tick file is left alone, with its message
        }
        if (Hauptmodul::DDEEndet) return {};
        if (neu) {
            Hauptmodul::Titel.fuegeAn(e.TitelWKN, t);
        } else if (!gleichOhneFall(altWKN, e.TitelWKN)) {
            Hauptmodul::Titel.entferne(tag);
            Hauptmodul::Titel.fuegeAn(e.TitelWKN, t);
        }
        Hauptmodul::TitelAnmelden(*t);
    } catch (...) {
        zurueck();
        throw;
    }
    return {true, e.TitelWKN};
}

// Tries the links on a title that never enters the list. The Befund returned tells only about the
// input check; whether the connection worked is shown in a message. An active title under edit is
// paused, because a link already in use can make the test fail.
Befund Linktest(const Eingaben& e, const std::string& tag) {
    Befund b = CheckeDDEInfos(e);
    if (!b.warnung.empty()) ZeigeSystemMeldung(b.warnung);
    if (!b.gut) {
        ZeigeSystemMeldung(b.meldung);
        return b;
    }
    std::shared_ptr<clDDETitelObjekt> pausiert;
    bool schrieb = false;
    if (!tag.empty()) {
        // An inactive title needs no pause, so there is no question and nothing to resume.
        if (auto t = Hauptmodul::Titel.finde(tag); t && t->Aktiv) {
            if (ZeigeSystemMeldung("Sie bearbeiten einen Titel, der gerade aktiviert ist. Wenn Sie die gewählte "
                                   "Einstellung testen möchten, wird der bestehende Titel zuvor deaktiviert, so daß der "
                                   "Datenstrom unterbrochen ist. Dennoch jetzt testen?",
                                   meldung::JaNein) != meldung::ErgebnisJa)
                return b;
            schrieb = t->WriteToFile();
            pausiert = t;
        }
    }
    // While paused the title is saved as it was: a quit during the test
    // keeps it active and recording for the next start.
    const TiteleingabeStand stand(pausiert, pausiert ? pausiert->WriteAllProperties() : Wert());
    if (pausiert) pausiert->DDETrennen();
    const auto wieder = [&] {
        // The end of the program is asked twice because DDEVerbinden itself can wait. Recording
        // resumes only if it was on before the pause.
        if (!pausiert || Hauptmodul::DDEEndet || !pausiert->DDEVerbinden() || Hauptmodul::DDEEndet) return;
        if (schrieb) pausiert->WriteToFile(true);
        Hauptmodul::SetzeZeilentext(pausiert->TitelWKN, spalte::DDEStatus, "Aktiv");
    };
    try {
        // The probe lives only inside the try block, so this reference to it is gone before
        // "wieder" connects the paused title, both after a normal end and after an exception.
        auto probe = std::make_shared<clDDETitelObjekt>();
        // Without a row, WriteToFile leaves the display alone; the probe may carry the same WKN as
        // a listed title and would write into its row.
        probe->HatZeile = false;
        UebertrageTitelEinstellungen(e, *probe);
        const bool verbunden = probe->DDEVerbinden();
        if (Hauptmodul::DDEEndet) return b;  // the program ends: no result to tell
        if (verbunden)
            ZeigeSystemMeldung("Kein Fehler aufgetreten.");
        else
            ZeigeSystemMeldung("Die DDE-Verbindung konnte nicht hergestellt werden: \r\n" +
                               DDEModul::ErmittleDDEFehlertext(probe->LastDDEError) +
                               ".\r\nÜberprüfen Sie bitte die Verbindungsinformationen, ob der Server bereitsteht oder "
                               "ob die angegebene Verbindung bereits verwendet wird.");
    } catch (...) {
        wieder();
        throw;
    }
    wieder();
    return b;
}

// Overwrites just the settings listed and leaves name, WKN, bounds and times as entered. With
// ZeitAusSystem no date link is needed.
void SetzeTWSVorgaben(Eingaben& e, const IBAssistent::Links& links) {
    e.InitLink = links.Init;
    e.CloseLink = links.Kurs;
    e.VolumeLink = links.Volumen;
    e.NullUmsaetze = true;
    e.UseVolume = true;
    e.Zeitquelle = ZeitAusSystem;
    // Volumes are stored as they arrive: after 1000 and 1500 the second tick has 1500, whereas
    // with differences on it would have 500 on the same day.
    e.GesamtUmsatz = false;
    // A point as decimal sign lets "123.45" be read on a PC with German separators, where a point
    // otherwise groups thousands.
    e.Trennzeichen[0] = ".";
    e.Trennzeichen[1] = "";
}

}  // namespace vqx::dde::Titeleingabe
