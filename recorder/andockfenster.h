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
// "DockFloat"; at the bottom, 350 pixels high, when nothing is stored), or
// floats it there, and shows it. Every edition's monitor pane opens this way.
void DockeAnGespeicherterStelle(QMainWindow& fenster, QDockWidget* pane, const std::string& anwendung,
                                const std::string& sektion);
// While `pane` exists and is docked, the window's client area keeps `hoehe`
// pixels (its info area and a usable status list).
void HalteMitteFrei(QMainWindow& fenster, QDockWidget* pane, int hoehe);

}  // namespace vqx
