#pragma once
// The parameter grid control: a QTableView over the headless grid
// titel::Parameterliste. The view shows the defaults row first, then the
// displayed title rows, then the filter row, and passes edits, cursor moves,
// selection, keys, check boxes and the filter button to the grid.
#include <QWidget>

#include "ib/titel/parameterliste.h"

class QTableView;

namespace vqx {

namespace titel {
class ParameterlistenModell;
}

class PNWTitelParaEditListe : public QWidget {
    Q_OBJECT

public:
    explicit PNWTitelParaEditListe(QWidget* parent = nullptr);
    ~PNWTitelParaEditListe() override;

    // The grid itself: columns, rows, values, marks, events.
    titel::Parameterliste& Liste() { return liste_; }
    const titel::Parameterliste& Liste() const { return liste_; }
    // The inner view, for settings the control does not wrap.
    QTableView* InternListe() const { return tabelle_; }
    // The view's row of a displayed title row, and back (-1: none).
    int Ansichtszeile(titel::Bereich b, int anzeigeZeile) const;
    // Shown across the grid while it has no visible title rows.
    void SetzeLeertext(const QString& text);

private:
    titel::Parameterliste liste_;
    titel::ParameterlistenModell* modell_ = nullptr;
    QTableView* tabelle_ = nullptr;
    bool imAufbau_ = false;
};

}  // namespace vqx
