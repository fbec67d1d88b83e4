/*
 * Lets the user edit tick indices and their titles in a modal dialog. The state sits in logik_,
 * not in the controls: a handler that changes something passes the action to logik_ and then calls
 * zeige, which fills the controls from it again. Only the marking of rows lives in the widgets,
 * and it is read before the refill discards it. The Okay button, the close box and Escape all end
 * in Okay_Click, which lets logik_ finish once and then accepts the dialog.
 */
#include "taipan/tickindex/frmTickIndizesBearbeiten.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/fehler.h"
#include "formulare/qtext.h"

namespace vqx {

namespace M = TaiPanRTModul;

namespace {


QPushButton* knopf(const char* text, QWidget* eltern) {
    auto* k = new QPushButton(q(text), eltern);
    // Push buttons in a QDialog are auto-default, so the focused one would take the Enter key;
    // switched off, Enter stays with the button set as default, Okay.
    k->setAutoDefault(false);
    return k;
}

}  // namespace

frmTickIndizesBearbeiten::frmTickIndizesBearbeiten(M::TickIndexEditorDienste dienste, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      logik_([&] {
          // Filled in before logik_ is built, because the services are moved into it. A FrageName
          // brought by the caller is kept. The fallback captures this dialog and must not be
          // called after its end.
          if (!dienste.FrageName)
              dienste.FrageName = [this](const std::string& vorgabe) {
                  bool ok = false;
                  const QString s = QInputDialog::getText(this, QStringLiteral("Tick-Index anlegen"),
                                                          q("Name für neuen Index"), QLineEdit::Normal, q(vorgabe), &ok);
                  // Cancel yields an empty string, the same as OK on an empty field, so logik_
                  // cannot tell the two apart.
                  return ok ? s.toStdString() : std::string();
              };
          return std::move(dienste);
      }()) {
    setWindowTitle(QStringLiteral("Tick-Indizes bearbeiten"));
    LIndizes = new QComboBox(this);
    LIndizes->setMinimumWidth(220);
    btnIndexNeu = knopf("&Neu...", this);
    btnIndexLöschen = knopf("&Löschen", this);
    auto* titelLabel = new QLabel(q("&Index-Titel   (Speicherordner: \"Tick-Indizes\")"), this);
    LTitelliste = new QTreeWidget(this);
    LTitelliste->setColumnCount(3);
    // The order of the columns must match the texts zeige puts into each row.
    LTitelliste->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("WKN"), q("Börsenplatz")});
    LTitelliste->setRootIsDecorated(false);
    LTitelliste->setUniformRowHeights(true);
    LTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LTitelliste->setColumnWidth(0, 220);
    titelLabel->setBuddy(LTitelliste);
    btnTitelZufügen = knopf("&Zufügen...", this);
    btnTitelLöschen = knopf("&Löschen", this);
    TitelAnzahllabel = new QLabel(QStringLiteral("0 Titel"), this);
    auto* warnung = new QLabel(q("ACHTUNG: Der Tick-Index wird immer mit dem Zeitstempel des Computers gespeichert, "
                                 "auch dann, wenn die verwendeten Titel zeitverzögerte Daten liefern!"),
                               this);
    warnung->setWordWrap(true);
    Okay = knopf("Schließen", this);
    Okay->setToolTip(q("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Hilfe = knopf("Hilfe", this);

    auto* indexZeile = new QHBoxLayout;
    indexZeile->addWidget(LIndizes, 1);
    indexZeile->addWidget(btnIndexNeu);
    indexZeile->addWidget(btnIndexLöschen);
    auto* titelKnoepfe = new QVBoxLayout;
    titelKnoepfe->addWidget(btnTitelZufügen);
    titelKnoepfe->addWidget(btnTitelLöschen);
    titelKnoepfe->addStretch(1);
    auto* titelZeile = new QHBoxLayout;
    titelZeile->addWidget(LTitelliste, 1);
    titelZeile->addLayout(titelKnoepfe);
    auto* unten = new QHBoxLayout;
    unten->addWidget(TitelAnzahllabel);
    unten->addStretch(1);
    unten->addWidget(Okay);
    unten->addWidget(Hilfe);
    auto* aufbau = new QVBoxLayout(this);
    aufbau->addLayout(indexZeile);
    aufbau->addWidget(titelLabel);
    aufbau->addLayout(titelZeile, 1);
    aufbau->addWidget(warnung);
    aufbau->addLayout(unten);
    resize(560, 400);

    // QComboBox::activated comes only from a choice by the user, so setCurrentIndex in zeige does
    // not lead back into LIndizes_Click.
    connect(LIndizes, qOverload<int>(&QComboBox::activated), this, &frmTickIndizesBearbeiten::LIndizes_Click);
    connect(btnIndexNeu, &QPushButton::clicked, this, &frmTickIndizesBearbeiten::btnIndexNeu_Click);
    connect(btnIndexLöschen, &QPushButton::clicked, this, &frmTickIndizesBearbeiten::btnIndexLöschen_Click);
    connect(btnTitelZufügen, &QPushButton::clicked, this, &frmTickIndizesBearbeiten::btnTitelZufügen_Click);
    connect(btnTitelLöschen, &QPushButton::clicked, this, &frmTickIndizesBearbeiten::btnTitelLöschen_Click);
    connect(Okay, &QPushButton::clicked, this, &frmTickIndizesBearbeiten::Okay_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmTickIndizesBearbeiten::Hilfe_Click);

    // Comes last because zeige touches the combo box, the list, the label and three buttons, which
    // must exist by then.
    logik_.Laden();
    zeige();
}

// The controls from the editor's state.
void frmTickIndizesBearbeiten::zeige() {
    {
        // Clearing and refilling would otherwise send out index changes for half-built lists; the
        // signals come back at the end of this block.
        const QSignalBlocker sperre(LIndizes);
        LIndizes->clear();
        for (const auto& n : logik_.Indizes) LIndizes->addItem(q(n));
        LIndizes->setCurrentIndex(logik_.Gewaehlt);
    }
    LTitelliste->clear();
    // Rows stand in the order of logik_.Zeilen, and btnTitelLöschen_Click hands back plain row
    // positions. Sorting the widget by itself would make those positions mean other titles.
    for (const auto& z : logik_.Zeilen) {
        auto* zeile = new QTreeWidgetItem(LTitelliste, {q(z.Name), q(z.WKN), q(z.Börsenplatz)});
        zeile->setData(0, Qt::UserRole, z.SymbolNr);
    }
    TitelAnzahllabel->setText(q(logik_.AnzahlText()));
    btnIndexLöschen->setEnabled(logik_.IndexLoeschenAktiv);
    btnTitelLöschen->setEnabled(logik_.TitelLoeschenAktiv);
    btnTitelZufügen->setEnabled(logik_.TitelZufuegenAktiv);
}

void frmTickIndizesBearbeiten::LIndizes_Click(int position) {
    logik_.WaehleIndex(position);
    zeige();
}

void frmTickIndizesBearbeiten::btnIndexNeu_Click() {
    schritt([&] { logik_.NeuerIndex(); });
    // Outside the schritt, so the controls show the state of logik_ even when the action broke off
    // halfway.
    zeige();
}

void frmTickIndizesBearbeiten::btnIndexLöschen_Click() {
    schritt([&] { logik_.LoescheIndex(); });
    zeige();
}

void frmTickIndizesBearbeiten::btnTitelZufügen_Click() {
    schritt([&] { logik_.FuegeTitelZu(); });
    zeige();
}

void frmTickIndizesBearbeiten::btnTitelLöschen_Click() {
    // Collected before zeige clears the list and the marking with it. The positions are ascending:
    // with the first and third row marked, {0, 2}; with none marked, the vector is empty.
    std::vector<int> markiert;
    for (int i = 0; i < LTitelliste->topLevelItemCount(); ++i)
        if (LTitelliste->topLevelItem(i)->isSelected()) markiert.push_back(i);
    schritt([&] { logik_.LoescheTitel(markiert); });
    zeige();
}

void frmTickIndizesBearbeiten::Okay_Click() {
    if (geschlossen_) return;
    // Set before Schliessen, so that a further call through closeEvent or reject, even while
    // closing is under way, returns at once and Schliessen does not run twice.
    geschlossen_ = true;
    logik_.Schliessen();
    accept();
}

void frmTickIndizesBearbeiten::Hilfe_Click() { logik_.Hilfe(); }

// The close box and Escape close like "Schließen": the definitions are saved.
void frmTickIndizesBearbeiten::closeEvent(QCloseEvent* e) {
    // The event itself is refused, since accept in Okay_Click already takes the dialog down.
    e->ignore();
    Okay_Click();
}

// QDialog::reject is not called, so exec reports Accepted on this way out too.
void frmTickIndizesBearbeiten::reject() { Okay_Click(); }

// Blocks until the dialog is closed. Without a parent the active window is used, which may itself
// be null. The constructor takes the services by value, so the FrageName it adds, bound to this
// one dialog, does not end up in TickIndexEditorVorgaben.
void TaiPanRTModul::ZeigeTickIndizesBearbeiten(QWidget* eltern) {
    frmTickIndizesBearbeiten editor(TickIndexEditorVorgaben, eltern ? eltern : QApplication::activeWindow());
    editor.exec();
}

}  // namespace vqx
