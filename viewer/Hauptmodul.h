#pragma once
// The viewer's module: its start-up (the help file), the registry of its
// non-modal sessions and the session, which owns one viewer window.
#include <QPointer>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "viewer/frmDatenInspektor.h"

namespace vqx {

// One viewer window on one tick file.
class clDateninspektor {
public:
    clDateninspektor() = default;
    ~clDateninspektor();  // the window goes with the session
    clDateninspektor(const clDateninspektor&) = delete;
    clDateninspektor& operator=(const clDateninspektor&) = delete;

    std::string Dateiname;
    std::string ID;
    QPointer<QWidget> ParentHwnd;
    bool IsNonModal = false;

    // Brings the window back to the front; moves it to Datum when above 0.
    void ShowFenster(double Datum);
    // Opens the window on the file over `Fenster` (nullptr: centred on the
    // screen). Modal: returns when the window has closed. True when a window
    // was shown.
    bool ShowInspektor(const std::string& Datei, QWidget* Fenster, double Datum, bool IsNonModal);

    frmDatenInspektor* fenster() const { return DatenInspektor.data(); }

private:
    void DatenInspektor_Schliessen();
    QPointer<frmDatenInspektor> DatenInspektor;
};

namespace Hauptmodul {

// Runs once: the help file from "Kelmoran"/"Programm"/"VQXPfad" (default the
// program folder) and "KelmoranVQX.chm".
void Main();
const std::string& Hilfedatei();

// The non-modal sessions in the order they were opened.
std::vector<std::unique_ptr<clDateninspektor>>& cDateninspektoren();

// Whether the viewer opens the file: it exists and is not hidden (a name
// beginning with a dot counts as missing).
bool FindetDatei(const std::string& datei);
inline constexpr const char* DateiFehltText = "Die gesuchte Datei wurde vom Dateninspektor nicht gefunden!";
inline constexpr const char* KeineTickdateiText =
    "Die Datei kann vom Dateninspektor nicht als Tickdatei gelesen werden: sie ist leer, kürzer als ihr Kopf "
    "oder nicht lesbar!";

// "nnnnnn-nnnnnn-nnnnnn-nnnnnn": the registry's count, then three random groups.
std::string NeuerSchluessel();

// Where the window goes, in pixels: centred on the calling window, kept
// inside the screen and 500 twips above its lower edge (a window larger than
// the screen may end up with a negative edge).
QPoint Platzierung(QPoint fensterInnenLinksOben, QSize fensterAussen, QSize eigenAussen, QSize bildschirm);

}  // namespace Hauptmodul
}  // namespace vqx
