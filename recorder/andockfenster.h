#pragma once
// The docking panes of every edition's main window (1: tick monitor,
// 2: back-fill or maintenance run) and where they come back.
#include <QDockWidget>
#include <QMainWindow>
#include <QString>
#include <string>

namespace vqx {

// A docking pane with the id the window knows it by; its own close button
// reports to the window before it goes.
class Andockfenster : public QDockWidget {
    Q_OBJECT

public:
    Andockfenster(int id, const QString& titel, QWidget* parent);
    int id = 0;

signals:
    void wirdGeschlossen(Andockfenster* pane);

protected:
    void closeEvent(QCloseEvent* e) override;
};

// Docks `pane` (its widget already set) into `fenster` at the place stored
// under `sektion` of the application `anwendung` ("DockKoord", "DockPos",
// "DockFloat"; at the bottom when nothing is stored), or floats it there, and
// shows it. Docked at the top or bottom it gets its stored height, the first
// time half the client area (at least 350 pixels); the window grows when it
// cannot give that and keep `mitteHoehe` pixels for its own client area
// (HalteMitteFrei). Every edition's monitor pane opens this way.
void DockeAnGespeicherterStelle(QMainWindow& fenster, QDockWidget* pane, const std::string& anwendung,
                                const std::string& sektion, int mitteHoehe = 0);
// While `pane` exists and is docked, the window's client area keeps `hoehe`
// pixels (its info area and a usable status list).
void HalteMitteFrei(QMainWindow& fenster, QDockWidget* pane, int hoehe);

}  // namespace vqx
