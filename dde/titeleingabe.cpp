#include "dde/titeleingabe.h"

#include "core/einstellungen/einstellungen.h"
#include "dde/modul.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/oledate.h"

namespace vqx::dde::Titeleingabe {

namespace {

constexpr const char* titeleingabeTrennerSchluessel[4] = {"Dezimal", "Tausender", "Datum", "Zeit"};

// A link text needs both a "!" and a "|", in any order.
bool titeleingabeLinkGueltig(const std::string& s) {
    return s.find('!') != std::string::npos && s.find('|') != std::string::npos;
}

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

std::size_t titeleingabeZeichenzahl(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

double titeleingabeGrenze(const std::string& text) {
    double wert = 0;
    if (!leseZahl(text, wert)) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
    return wert;
}

}  // namespace

Eingaben NeueEingaben() {
    Eingaben e;
    for (int i = 0; i < 4; ++i)
        e.Trennzeichen[i] = IBModul::LeseEinstellung(Hauptmodul::AppName, "Einstellungen", titeleingabeTrennerSchluessel[i], "");
    e.Endzeit = oleZeit(23, 59, 59);
    e.Grenze = {zahlText(0.001), zahlText(1000000), zahlText(0), zahlText(1000000000), "10000"};
    return e;
}

Freigaben Abhaengige(const Eingaben& e) {
    return {e.Zeitquelle == DatumUndZeitPerDDE || e.Zeitquelle == NurZeitPerDDE, e.Zeitquelle == DatumUndZeitPerDDE,
            e.UseVolume, e.AktualMethode == 1,
            e.Zeitquelle == NurZeitPerDDE ? "&Verbindungsinformation für Uhrzeit"
                                          : "&Verbindungsinformation für Datum/Uhrzeit"};
}

std::string PruefeFeld(Feldart art, const std::string& text) {
    double wert = 0;
    const bool zahl = leseZahl(text, wert);
    switch (art) {
        case Feldart::Grenze:
            return zahl ? "" : "Geben Sie für die Gültigkeitsgrenze bitte einen Zahlenwert ein.";
        case Feldart::Pruefintervall:
            return zahl && wert >= 1 && wert <= 32000
                       ? ""
                       : "Geben Sie für das Intervall bitte einen Wert zwischen 1 und 32000 (Sekunden) ein.";
        case Feldart::Verzoegerung:
            return zahl && wert >= 0 && wert <= 32000
                       ? ""
                       : "Geben Sie für die Zeitverzögerung bitte einen Wert zwischen 0 und 32000 (Sekunden) ein.";
        case Feldart::Trennzeichen:
            return !zahl && titeleingabeZeichenzahl(text) <= 1
                       ? ""
                       : "Geben Sie für das Trennzeichen bitte ein einzelnes nicht-numerisches Zeichen ein. Wenn Sie "
                         "kein Trennzeichen angeben, wird das Trennzeichen gemäß der Windows-Ländereinstellung "
                         "verwendet.";
    }
    return {};
}

Befund CheckeDDEInfos(const Eingaben& e) {
    if (!titeleingabeLinkGueltig(e.CloseLink)) return titeleingabeLinkFehler("Closefeld", Kurse, Feld::CloseLink);
    std::string geprueft = e.CloseLink;
    if (e.Zeitquelle > ZeitAusSystem) {
        if (!titeleingabeLinkGueltig(e.DatumLink)) return titeleingabeLinkFehler("Datumfeld", Datum, Feld::DatumLink);
        geprueft += e.DatumLink;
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
    if (geprueft.find('\'') != std::string::npos)
        b.warnung = "Die angegebenen Verbindungsinformationen enthalten Anführungszeichen. Wenn die Verbindung nicht "
                    "hergestellt werden kann, entfernen Sie bitte die Anführungszeichen.";
    return b;
}

Befund PruefeVorOk(const Eingaben& e) {
    if (e.TitelName.empty()) return titeleingabeFehler("Geben Sie bitte einen Namen für den Titel ein.", Benennung, Feld::Name);
    if (e.TitelWKN.empty() || !Hauptmodul::IstGueltigerDateiname(e.TitelWKN))
        return titeleingabeFehler("Geben Sie bitte eine gültige WKN für den Titel ein. Die WKN darf keines der "
                                  "folgenden Zeichen verwenden: ><*:/\\?|\"",
                                  Benennung, Feld::WKN);
    const Befund links = CheckeDDEInfos(e);
    if (!links.gut) return links;
    const auto mitWarnung = [&](Befund b) {
        b.warnung = links.warnung;
        return b;
    };
    if (!(titeleingabeGrenze(e.Grenze[1]) > titeleingabeGrenze(e.Grenze[0])) ||
        !(titeleingabeGrenze(e.Grenze[3]) > titeleingabeGrenze(e.Grenze[2])))
        return mitWarnung(titeleingabeFehler("Der größte zulässige Wert des gültigen Bereiches muß größer sein als der niedrigste "
                                  "Wert. Bitte korrigieren Sie die Angaben.",
                                  Gueltigkeit));
    if (!(titeleingabeGrenze(e.Grenze[4]) > 0))
        return mitWarnung(titeleingabeFehler(
            "Die maximal erlaubte Wertänderung pro Tick muß > 0% sein. Bitte korrigieren Sie die Angabe.", Gueltigkeit));
    return links;  // passes on the apostrophe warning
}

void SetzeTWSVorgaben(Eingaben& e, const IBAssistent::Links& links) {
    e.InitLink = links.Init;
    e.CloseLink = links.Kurs;
    e.VolumeLink = links.Volumen;
    e.NullUmsaetze = true;
    e.UseVolume = true;
    e.Zeitquelle = ZeitAusSystem;
    e.GesamtUmsatz = false;
    e.Trennzeichen[0] = ".";
    e.Trennzeichen[1] = "";
}

}  // namespace vqx::dde::Titeleingabe
