#pragma once
// The rules of rec_taipan's title selection without widgets: the rows of the
// title list (markers, icons, grey), the listings of catalogues, watch lists
// and search results with their count labels, the paging of a search, and the
// activation of chosen rows. The form frmTitelauswahl (frmTitelauswahl.h)
// shows what this holds; tests drive it directly.
//
// It works on the module state of TaiPanRTModul: DIVOAnwendung (the server's
// securities database), Titelsammlung, Katalogsammlung, RealtimeDaten and the
// window hooks TitelInfoAktualisieren and Sanduhr. "Let pending events run"
// is ereignisse().einmal().
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "taipan/server/taipanserver.h"

namespace vqx {
class clTitelDef;
}

namespace vqx::taipan {

inline constexpr const char* Ladezeile = "Ladevorgang, bitte warten...";
inline constexpr int Suchblock = 501;        // hits listed between two event turns
inline constexpr int SuchHoechstzahl = 15000;  // a search stops once it listed more

// One row of the title list. In choose-only mode Marker, Icon and Katalog
// stay empty and nothing is grey.
struct Auswahlzeile {
    std::int32_t SymbolNr = 0;  // the row's Tag; 0: the placeholder row
    std::string Name, WKN, Boerse, Waehrung;
    std::string Marker;   // column "Aktiv": "", " " trades, "  " bid and ask
    int Icon = 0;         // 1 not recorded, 2 trades, 3 all price kinds; 0 none
    std::string Katalog;  // column "in VQX-Katalog"
    bool Grau = false;    // sub-items 1 to 4 in RGB(150, 150, 150)
};

// "<n> Titel", with ", davon <m> bereits im Verzeichnis vorhanden" when m > 0.
std::string AnzahlText(std::int64_t anzahl, std::int64_t vorhanden);
// Marker and icon of a title's recording (no title: not recorded).
void SetzeAktivitaet(Auswahlzeile& zeile, const clTitelDef* titel);

// What the form does when the rules change what it shows; every call is
// optional. Indices are positions in Titelauswahl::Zeilen.
class TitelauswahlAnsicht {
public:
    virtual ~TitelauswahlAnsicht() = default;
    virtual void ZeilenGeleert() {}
    virtual void ZeileNeu(std::size_t /*index*/) {}
    virtual void ZeileGeaendert(std::size_t /*index*/) {}
    virtual void AnzahlGeaendert() {}
    virtual void Katalogkopf(const std::string& /*text*/) {}
    virtual void SuchzustandGeaendert() {}  // SucheLaeuft changed
};

class Titelauswahl {
public:
    explicit Titelauswahl(TitelauswahlAnsicht* ansicht = nullptr) : ansicht_(ansicht) {}

    // ---- Form state ----
    bool NurTitelWahlAktiv = false;
    bool KatalogladenAbbrechen = false;  // Escape while a catalogue loads
    bool SucheAbbrechen = false;         // stop request for a running search
    bool SucheLaeuft = false;
    std::int32_t AnzahlVorhanden = 0;    // hits of the current search already titles

    // ---- What the form shows ----
    std::vector<Auswahlzeile> Zeilen;  // the title list, in the order added
    std::string Anzahl = "0 Titel";    // AnzahlTitelLabel
    // Filled by ShowKataloge (names in the server's order; the boxes' item
    // data beside exchanges and security types).
    std::vector<std::string> Kataloge;
    std::vector<std::string> SuchOrdner;  // "Such-Auswahl", then the catalogues
    std::vector<std::pair<std::string, std::int32_t>> Boersen;  // "- Alle Börsen -" first
    std::vector<std::pair<std::string, std::int32_t>> WertpapierArten;  // "Alle WP-Arten" first
    std::vector<std::string> Watchlisten;
    static const std::vector<std::string>& Suchkriterien();

    // The form's load: source lists and search boxes. Reports a server error
    // with "Fehler aufgetreten: ..." and keeps what was filled before it; no
    // catalogue at all is reported once and the rest is filled.
    void ShowKataloge();
    // Lists catalogue `tag` (1-based position) / watch list `tag`; nothing
    // selected (nullopt) ends at once. A listing that runs already (events run
    // inside one) makes a second request wait for nothing: it is ignored.
    void ShowTitelinKatalog(std::optional<std::int32_t> tag);
    void ShowTitelinWatchliste(std::optional<std::int32_t> tag);
    // A tab switch: the title list is emptied.
    void Tabwechsel();
    bool LaedtGerade() const { return laedt_; }

    // ---- Search ----
    struct Suchanfrage {
        int kriterium = 0;        // index in Suchkriterien(); the kind is 16 + index
        std::string begriff;
        int boersenIndex = 0;     // 0: "- Alle Börsen -"
        std::int32_t boerse = 0;  // item data of the chosen exchange
        std::int32_t art = 0;     // item data of the chosen security type
    };
    // btnSuchen: starts a search, or asks the running one to stop. False when
    // the term is missing with all exchanges (the form puts the focus into
    // the term's field).
    bool Suchen(const Suchanfrage& anfrage);
    // Lists hits ab..ab+500 of `ergebnis`; returns the last hit listed, 0 when none.
    std::int32_t ShowSuchergebnisTitel(const TPSuchergebnis& ergebnis, std::int32_t ab);

    // ---- Activation ----
    // The three buttons: (true, false), (true, true), (false, false). `tab`
    // 1 Katalog, 2 Suchen, 3 Watchlisten; `ordner` the text the tab names the
    // folder of new titles by (nullopt: nothing selected there); `auswahl`
    // the selected rows in list order. False when tab 2 lacks a folder while
    // activating (the form puts the focus into the folder box).
    bool AktiviereTitel(bool aktiv, bool bidAsk, int tab, const std::optional<std::string>& ordner,
                        const std::vector<std::size_t>& auswahl);

private:
    void leere();
    void zeigeLadezeile();
    void setzeAnzahl(std::string text);
    // Adds the row of an entry; true when its title is already in the list.
    bool fuegeZeileAn(const TPEintrag& eintrag);
    std::shared_ptr<TPWertpapierDB> datenbank() const;

    TitelauswahlAnsicht* ansicht_;
    std::shared_ptr<TPKatalogListe> TPKatalogListe_;
    bool laedt_ = false;
};

}  // namespace vqx::taipan
