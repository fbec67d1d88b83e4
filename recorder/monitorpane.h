#pragma once
// The tick monitor in docking pane 1 of an edition's main window: opened at
// the place stored under "Monitor" of the edition's application, keeping the
// window's own client area free while docked; closed by the command or by
// its close box, its place saved and the form unloaded (mode and widths
// saved). The edition feeds the open form and hears of the close.
#include <QPointer>
#include <functional>
#include <string>

#include "recorder/andockfenster.h"
#include "recorder/frmMonitor.h"

class QMainWindow;

namespace vqx {

class Monitorpane {
  public:
    // `mitteHoehe`: the pixels the window keeps for itself; `geschlossen`:
    // after every close (the command's check mark, the feed).
    Monitorpane(QMainWindow& fenster, std::string anwendung, std::function<int()> mitteHoehe,
                std::function<void()> geschlossen);
    ~Monitorpane();
    Monitorpane(const Monitorpane&) = delete;
    Monitorpane& operator=(const Monitorpane&) = delete;

    // Opens the pane with a new form of `art` (nothing when it is open).
    frmMonitor* oeffne(Monitorart art);
    // `ueberBefehl`: taken out of the window here; else its close box closes it.
    void schliesse(bool ueberBefehl);

    frmMonitor* form() const { return form_; }
    Andockfenster* pane() const { return pane_; }

  private:
    QMainWindow& fenster_;
    std::string anwendung_;
    std::function<int()> mitteHoehe_;
    std::function<void()> geschlossen_;
    QPointer<Andockfenster> pane_;
    QPointer<frmMonitor> form_;
    QMetaObject::Connection geschlossenVerbindung_, lageVerbindung_;
};

}  // namespace vqx
