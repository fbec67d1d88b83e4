#pragma once
// The rules of rec_bis's title selection without widgets: the course-list
// folder and its ".scr" files, the course-list request, the server's answers
// as rows, the answer time-out hint and the activation of marked rows. The
// form frmTitelauswahl (frmTitelauswahl.h) shows what this holds; tests
// drive it directly.
//
// It works on BIS_VQXModul's state: Transport, Titelsammlung,
// Katalogsammlung and the window hooks TitelInfoAktualisieren and Sanduhr.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vqx::bis {

namespace BIS_VQXModul {
// A catalogue name from a course-list file name: brackets, braces, the
// apostrophe and the characters no file name may hold become "-".
std::string BereinigeOrdnername(std::string_view text);
}  // namespace BIS_VQXModul

namespace AnfragenUndAuswertungen {
// Reads the ".scr" file and sends the course-list request on slot 0. False
// for a file that is missing, shorter than 7 bytes or than its entries, of a
// version below 5007, without entries, or whose request would be longer than
// 65535 bytes, and when the transport refuses the message. A file that
// cannot be read for another reason raises Laufzeitfehler.
bool SendeKurslistenanfrage(const std::string& Datei);
}  // namespace AnfragenUndAuswertungen

inline constexpr const char* Wartezeile = "Suche läuft, bitte warten...";
inline constexpr const char* Formatmeldung =
    "Die gewählte Kursliste enthält keine Titel oder entspricht nicht dem geforderten Format. "
    "Öffnen Sie daher bitte diese Kursliste in der BIS-Software und speichern Sie sie dann dort "
    "mit den gewünschten Titeln ab, damit die Kursliste in das aktuelle Format gebracht wird.";
std::string Zeitablaufhinweis();

// One row of the title list. Rows of a course-list answer carry an icon and
// a tag; rows of a search answer and the waiting row carry neither.
struct Auswahlzeile {
    int Icon = 0;     // 1 not recorded, 2 trade prices, 3 all price kinds; 0 none
    std::string Tag;  // venue ";" expiry code ";" price code
    std::string Name, WKN, Symbol, Handelsplatz;
};

// What the form does when the rules change what it shows. Indices are
// positions in Kurslistenauswahl::Zeilen.
class KurslistenAnsicht {
  public:
    virtual ~KurslistenAnsicht() = default;
    virtual void KurslistenGeaendert() {}
    virtual void ZeilenGeleert() {}
    virtual void ZeileNeu(std::size_t /*index*/) {}
    virtual void ZeileGeaendert(std::size_t /*index*/) {}
    virtual void ZeitgeberGeaendert() {}  // ZeitgeberAn changed
};

class Kurslistenauswahl {
  public:
    explicit Kurslistenauswahl(KurslistenAnsicht* ansicht = nullptr) : ansicht_(ansicht) {}

    // ---- State ----
    std::string Ordner;                   // ends in "/"; empty: never chosen
    std::vector<std::string> Kurslisten;  // the ".scr" files of the folder
    std::vector<Auswahlzeile> Zeilen;     // the title list
    double Anfragezeit = 0;               // seconds since midnight; 0: nothing awaited
    bool ZeitgeberAn = false;

    // The folder from the settings ("Kurslisten"/"Pfad"); listed when set.
    // False when none is stored (the form then lets the user choose).
    bool LadeOrdner();
    // Refills Kurslisten from the folder (nothing happens without one).
    void KurslistenAuswahlZeigen();
    // The user picked `datei`: its folder is kept, saved and listed.
    void OrdnerGewaehlt(const std::string& datei);

    // A click on the course list `name`: the request, the waiting row and
    // the timer, or the format message; "Fehler aufgetreten: " for any other
    // failure.
    void FordereKurslisteAn(const std::string& name);
    // The timer's turn: the slot-26 hint after more than 20 seconds.
    void Zeitgeber_Timer();

    // The server's answers (the whole message, header included).
    void KurslisteDarstellen(const std::uint8_t* Puffer, std::int32_t Laenge);
    void ShowSuchergebnis_1(const std::uint8_t* Puffer, std::int32_t Laenge, bool Ab18);

    // The three buttons on the marked rows (positions in Zeilen) for the
    // course list `kursliste` (the selected file name; empty: none chosen,
    // reported as a failure). Rows without a tag (search results) are shown
    // only and skipped. Titles that became active are subscribed.
    void AktiviereMarkierteTitel(const std::string& kursliste,
                                 const std::vector<std::size_t>& markiert, bool Aktivieren,
                                 bool BidAsk);

    // Closing: the title list saved, the main window's title count.
    void Schliesse();

  private:
    void leereZeilen();
    void neueZeile(Auswahlzeile z);
    void setzeZeitgeber(bool an);

    KurslistenAnsicht* ansicht_;
    bool hinweisOffen_ = false;
};

}  // namespace vqx::bis
