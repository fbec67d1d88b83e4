/*
 * Two modal windows around a data-maintenance run. The options dialog starts from the last choice
 * read, checks the input when it is confirmed and hands the choice back to its caller, or nothing
 * when cancelled; `Tag` carries that outcome past the end of the modal loop. The progress dialog
 * frames the form that fills the run's `anzeige`, and it closes through the run's `Verstecke`
 * hook. Both are held by QPointer, because a parent may delete them while their event loop runs.
 */
#include "bis/datenpflege/frmDatenpflegeOptionen.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "bis/datenpflege/datenpflege.h"
#include "bis/datenpflege/frmDatenpflegeFortschritt.h"
#include "bis/modul.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

// Qt::CustomizeWindowHint switches off the default title bar buttons, so only the title and the
// close box named here remain.
frmDatenpflegeOptionen::frmDatenpflegeOptionen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("Datenpflege aus der BIS-Datenbank"));

    auto* kursarten = new QGroupBox(QStringLiteral("Kursarten"), this);
    auto* k = new QVBoxLayout(kursarten);
    optBezahlt = new QCheckBox(QStringLiteral(" &Bezahlt"), kursarten);
    optBrief = new QCheckBox(QStringLiteral(" B&rief"), kursarten);
    optGeld = new QCheckBox(QStringLiteral(" &Geld"), kursarten);
    optOpenInt = new QCheckBox(QStringLiteral(" &Open Interest"), kursarten);
    for (QCheckBox* c : {optBezahlt, optBrief, optGeld, optOpenInt}) k->addWidget(c);

    auto* ab = new QGroupBox(QStringLiteral("Aktualisierung ab"), this);
    auto* g = new QGridLayout(ab);
    Datumfeld = new QDateEdit(ab);
    Datumfeld->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    Datumfeld->setCalendarPopup(true);
    // A stored date before 1990 is raised to this minimum when it is set below. The bound also
    // keeps the day number positive, which the sum in `Wahl` relies on.
    Datumfeld->setMinimumDate(QDate(1990, 1, 1));
    Zeitfeld = new QTimeEdit(ab);
    Zeitfeld->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* d = new QLabel(QStringLiteral("&Datum"), ab);
    // The buddy makes the label's mnemonic work: Alt+D moves the focus to the date field, as Alt+Z
    // does to the time field.
    d->setBuddy(Datumfeld);
    auto* z = new QLabel(QStringLiteral("&Zeit"), ab);
    z->setBuddy(Zeitfeld);
    Label2 = new QLabel(
        QString::fromUtf8("Hinweis: es können nur soviele Daten geladen werden, wie von der "
                          "Datenbank (lokal oder auf dem Server) zur Verfügung gestellt werden."),
        ab);
    Label2->setWordWrap(true);
    g->addWidget(d, 0, 0);
    g->addWidget(Datumfeld, 0, 1);
    g->addWidget(z, 1, 0);
    g->addWidget(Zeitfeld, 1, 1);
    g->addWidget(Label2, 2, 0, 1, 2);

    Okay = new QPushButton(QStringLiteral("Starten"), this);
    Okay->setToolTip(QString::fromUtf8("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QString::fromUtf8("Schließt den Dialog und verwirft alle Angaben"));
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    auto* knoepfe = new QVBoxLayout;
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Hilfe);
    knoepfe->addStretch(1);

    auto* links = new QVBoxLayout;
    links->addWidget(kursarten);
    links->addWidget(ab);
    auto* haupt = new QHBoxLayout(this);
    haupt->addLayout(links, 1);
    haupt->addLayout(knoepfe);
    resize(420, sizeHint().height());

    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(M::Programmordner,
                        [](const std::string& text) { M::NeueStatusMeldung(text); });
    });

    // Loading: the last choice, or today at 06:00 where it cannot be read.
    const Hauptmodul::DatenpflegeWahl w = Hauptmodul::LeseDatenpflegeWahl(oleJetzt());
    optBezahlt->setChecked(w.bezahlt);
    optBrief->setChecked(w.brief);
    optGeld->setChecked(w.geld);
    optOpenInt->setChecked(w.openInt);
    const Datumsteile t = teileAusOle(w.datum);
    Datumfeld->setDate(QDate(t.jahr, t.monat, t.tag));
    Zeitfeld->setTime(QTime(t.stunde, t.minute, t.sekunde));
}

// Reads the widgets as they stand, without checking them; `Okay_Click` does the checks.
Hauptmodul::DatenpflegeWahl frmDatenpflegeOptionen::Wahl() const {
    Hauptmodul::DatenpflegeWahl w;
    w.bezahlt = optBezahlt->isChecked();
    w.brief = optBrief->isChecked();
    w.geld = optGeld->isChecked();
    w.openInt = optOpenInt->isChecked();
    const QDate tag = Datumfeld->date();
    const QTime zeit = Zeitfeld->time();
    // An OLE date counts days, with the time as a fraction of a day: 06:00:00 adds 0.25 to the
    // day's whole number.
    w.datum = oleDatum(tag.year(), tag.month(), tag.day()) +
              oleZeit(zeit.hour(), zeit.minute(), zeit.second());
    return w;
}

// Locks or frees the boxes only. Their check marks stay, and `Wahl` still returns them when they
// are locked.
void frmDatenpflegeOptionen::SetzeKursartenFrei(bool frei) {
    for (QCheckBox* c : {optBezahlt, optBrief, optGeld, optOpenInt}) c->setEnabled(frei);
}

void frmDatenpflegeOptionen::Okay_Click() {
    const Hauptmodul::DatenpflegeWahl w = Wahl();
    const DatenpflegeOptionenPruefung p =
        PruefeDatenpflegeOptionen(w.bezahlt, w.brief, w.geld, w.datum, oleJetzt());
    // A message refuses the input: the dialog stays open, and neither `Datum` nor `Tag` is
    // touched.
    if (!p.meldung.empty()) {
        ZeigeMeldung(p.meldung, meldung::OK);
        return;
    }
    Okay->setFocus();
    // The question comes only after the input has passed. Any answer but Yes returns to the open
    // dialog with nothing taken over.
    if (p.frage && ZeigeMeldung(DreiTageFrage, meldung::JaNein) != meldung::ErgebnisJa) return;
    // Keeps the moment that was checked; `ZeigeDatenpflegeOptionen` hands out this value.
    Datum = w.datum;
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmDatenpflegeOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

// Esc and the close box arrive here, so they clear `Tag` just as the button does. `Abbruch_Click`
// ends in `done`, not in `reject`, so this does not recurse.
void frmDatenpflegeOptionen::reject() { Abbruch_Click(); }

std::optional<Hauptmodul::DatenpflegeWahl> ZeigeDatenpflegeOptionen(const std::string& caption,
                                                                    bool kursartenFrei,
                                                                    QWidget* eltern) {
    QPointer<frmDatenpflegeOptionen> dialog = new frmDatenpflegeOptionen(eltern);
    dialog->setWindowTitle(QString::fromStdString(caption));
    dialog->SetzeKursartenFrei(kursartenFrei);
    dialog->exec();
    std::optional<Hauptmodul::DatenpflegeWahl> wahl;
    // The pointer is null if the parent deleted the dialog during `exec`; that counts as
    // cancelled, like any `Tag` other than OK.
    if (dialog && dialog->Tag == QLatin1String("OK")) {
        wahl = dialog->Wahl();
        wahl->datum = dialog->Datum;
    }
    // Must follow the reads above, since `Wahl` needs the widgets. Deleting a null pointer does
    // nothing.
    delete dialog.data();
    return wahl;
}

namespace {
// The modal frame of the progress form: its close box asks, the run's end closes it.
class Datenpflegedialog : public QDialog {
  public:
    Datenpflegedialog(Datenpflegelauf& lauf, QWidget* eltern) : QDialog(eltern), lauf_(lauf) {
        setWindowTitle(QStringLiteral("Kelmoran VQX Datenpflege mit BIS"));
        auto* l = new QVBoxLayout(this);
        // The form calls `shared_from_this` on the run, so the run must already be owned by a
        // shared_ptr. As a child, the form goes with this dialog, and its destructor empties the
        // run's `anzeige`.
        form = new frmDatenpflegeFortschritt(lauf, this);
        l->addWidget(form);
    }
    frmDatenpflegeFortschritt* form = nullptr;

  protected:
    // Does not call the base class, so declining the question leaves the window open. When the run
    // stops, `Verstecke` closes it.
    void reject() override {
        schritt([&] { lauf_.FrageAbbruch(); });
    }

  private:
    Datenpflegelauf& lauf_;
};
}  // namespace

void ZeigeDatenpflegeModal(Datenpflegelauf& lauf, const std::function<bool()>& starte,
                           QWidget* eltern) {
    QPointer<Datenpflegedialog> dialog = new Datenpflegedialog(lauf, eltern);
    bool beendet = false;
    // Set after the form has filled `anzeige` and before `starte` runs, because the run can
    // already end in there. `beendet` records that case, as a `done` before `exec` would not keep
    // the window from opening.
    lauf.anzeige.Verstecke = [dialog, &beendet] {
        beendet = true;
        if (dialog) dialog->done(QDialog::Accepted);
    };
    // A run that ends while it starts (nothing sent) shows no window.
    if (starte() && !beendet && dialog) dialog->exec();
    // The hook refers to the local `beendet`, so it must not outlive this function.
    lauf.anzeige.Verstecke = nullptr;
    delete dialog.data();
}

}  // namespace vqx::bis
