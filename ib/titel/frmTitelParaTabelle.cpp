#include "ib/titel/frmTitelParaTabelle.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ib/kern/ibdateinamen.h"
#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "formulare/fensterplatz.h"
#include "ib/titel/ibtitelbestand.h"
#include "ib/titel/titelfelder.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "formulare/qtext.h"

namespace vqx {

namespace {

QPushButton* knopf(const char* text, const char* tipp, QWidget* eltern) {
    auto* b = new QPushButton(QString::fromUtf8(text), eltern);
    if (tipp) b->setToolTip(QString::fromUtf8(tipp));
    b->setAutoDefault(false);
    return b;
}

constexpr const char* NeueSektion = "NeueTitelTabelle";
}  // namespace

// ---- frmNeueTitelAusTabelle -------------------------------------------------------------

frmNeueTitelAusTabelle::frmNeueTitelAusTabelle(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Neue VQX Titel zufügen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Frame1 = new QGroupBox(QStringLiteral("&Folgende Titel werden nach Bestätigen mit OK zugefügt:"), this);
    LNeueTitel = new QTreeWidget(Frame1);
    LNeueTitel->setRootIsDecorated(false);
    LNeueTitel->setHeaderLabels({QStringLiteral("Titel")});
    optUseOriginalOrdner = new QCheckBox(QStringLiteral("Original-Ordner verwenden"), Frame1);
    optUseOriginalOrdner->setChecked(true);
    LOrdner = new QComboBox(Frame1);
    LOrdner->setEditable(true);
    LOrdner->setInsertPolicy(QComboBox::NoInsert);
    auto* l1 = new QLabel(QStringLiteral("&Unterordner"), Frame1);
    l1->setBuddy(LOrdner);
    LAktivieren = new QComboBox(Frame1);
    LAktivieren->addItems({QStringLiteral("Nicht aktvieren"), QStringLiteral("Bezahlt aktivieren"),
                           QStringLiteral("Alles aktivieren")});
    auto* l2 = new QLabel(QStringLiteral("Datenaufzeichnung"), Frame1);
    l2->setBuddy(LAktivieren);
    auto* f = new QVBoxLayout(Frame1);
    f->addWidget(LNeueTitel, 1);
    f->addWidget(optUseOriginalOrdner);
    auto* z1 = new QHBoxLayout;
    z1->addWidget(l1);
    z1->addWidget(LOrdner, 1);
    f->addLayout(z1);
    auto* z2 = new QHBoxLayout;
    z2->addWidget(l2);
    z2->addWidget(LAktivieren, 1);
    f->addLayout(z2);
    Abbruch = knopf("Abbrechen", "Schließt den Dialog und verwirft alle Angaben", this);
    Okay = knopf("OK", "Schließt den Dialog und speichert alle Einstellungen ab", this);
    Okay->setDefault(true);
    auto* unten = new QHBoxLayout;
    unten->addStretch(1);
    unten->addWidget(Okay);
    unten->addWidget(Abbruch);
    auto* haupt = new QVBoxLayout(this);
    haupt->addWidget(Frame1, 1);
    haupt->addLayout(unten);
    // 6240 × 4788 twips.
    resize(416, 319);

    connect(optUseOriginalOrdner, &QCheckBox::toggled, this, [this](bool an) { LOrdner->setEnabled(!an); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });

    // Loading: the stored choices, read once for the run.
    schritt([&] {
        // Compared before the conversion: a stored 1e300 fits no int.
        const double wahl =
            zahlAmAnfang(IBModul::LeseEinstellung(IBModul::AppName, NeueSektion, "AktivierenIndex", "2"));
        LAktivieren->setCurrentIndex(wahl >= 0 && wahl < LAktivieren->count() ? static_cast<int>(wahl) : 2);
    });
    schritt([&] { ZeigeOrdner(); });
    LOrdner->setEnabled(!optUseOriginalOrdner->isChecked());
}

void frmNeueTitelAusTabelle::ZeigeOrdner() {
    LOrdner->clear();
    for (const auto& name : IBModul::Katalogsammlung.namen()) LOrdner->addItem(q(name));
    const std::string gemerkt = IBModul::LeseEinstellung(IBModul::AppName, NeueSektion, "OrdnerIndex", "");
    int wahl = 0;
    for (int i = 0; i < LOrdner->count(); ++i)
        if (!gemerkt.empty() && gleichOhneFall(s(LOrdner->itemText(i)), gemerkt)) {
            wahl = i;
            break;
        }
    LOrdner->setCurrentIndex(LOrdner->count() ? wahl : -1);
}

void frmNeueTitelAusTabelle::Okay_Click() {
    titel::NeueTitelWahl wahl;
    wahl.originalOrdner = optUseOriginalOrdner->isChecked();
    wahl.ordner = s(LOrdner->currentText());
    wahl.aktivieren = std::max(0, LAktivieren->currentIndex());
    const bool ok = titel::NeueTitelAufnehmen(cNeueTitel, wahl, [this](const std::string& neu) {
        LOrdner->addItem(q(neu));
    });
    if (!ok) return;
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmNeueTitelAusTabelle::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

frmNeueTitelAusTabelle& frmNeueTitelAusTabelle::Instanz() {
    static QPointer<frmNeueTitelAusTabelle> dialog;
    if (!dialog) {
        dialog = new frmNeueTitelAusTabelle;
        if (qApp) QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog.data(), &QObject::deleteLater);
    }
    return *dialog;
}

// ---- frmTitelParaTabelle ----------------------------------------------------------------------

frmTitelParaTabelle::frmTitelParaTabelle(titel::Titelbestand& bestand, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kontrakte tabellarisch verwalten"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    Vorgabenrahmen = new QGroupBox(QStringLiteral("Vorgaben übernehmen"), this);
    btnVorgabenUebertragen =
        knopf("Alle übernehmen", "Alle angebenen Vorgaben für alle Titel übernehmen", Vorgabenrahmen);
    btnSpalteUebernehmen =
        knopf("Spalte übernehmen", "Die Vorgaben der gewählten Spalte für alle Titel übernehmen", Vorgabenrahmen);
    optVorgabeÜberschreiben = new QCheckBox(QStringLiteral("Vorhandene Angaben überschreiben"), Vorgabenrahmen);
    optVorgabeÜberschreiben->setChecked(true);
    optLeereVorgabeÜberschreiben = new QCheckBox(QStringLiteral("Bei leerer Vorgabe Angaben löschen"), Vorgabenrahmen);
    auto* v = new QGridLayout(Vorgabenrahmen);
    v->addWidget(btnVorgabenUebertragen, 0, 0);
    v->addWidget(btnSpalteUebernehmen, 0, 1);
    v->addWidget(optVorgabeÜberschreiben, 1, 0);
    v->addWidget(optLeereVorgabeÜberschreiben, 1, 1);
    v->setColumnStretch(2, 1);

    LTitelliste = new PNWTitelParaEditListe(this);
    LTitelliste->SetzeLeertext(QStringLiteral("Keine Titel mit dieser Einstellung vorhanden (Filter anpassen)"));

    Buttonframe = new QWidget(this);
    btnTitelNeuErstellen = knopf("Neue Titel erstellen", nullptr, Buttonframe);
    btnTitelNeuErstellen->setMinimumHeight(2 * btnTitelNeuErstellen->sizeHint().height());
    btnDeaktivieren = knopf("Deaktiv...", "Die Titel in der Liste für die Datenaufzeichnung deaktivieren", Buttonframe);
    btnEntfernen = knopf("&Entfernen", "Entfernt die markierten Titel aus der Liste", Buttonframe);
    btnVerwerfen = knopf("&Verwerfen", "Alle vorgenommenen Änderungen verwerfen", Buttonframe);
    btnDatenspeichern = knopf("&Speichern", "Geänderte Angaben abspeichern", Buttonframe);
    Hilfe = knopf("Hilfe", nullptr, Buttonframe);
    Abbruch = knopf("Schließen", "Schließt den Dialog", Buttonframe);
    auto* b = new QVBoxLayout(Buttonframe);
    b->setContentsMargins(0, 0, 0, 0);
    b->addStretch(1);
    for (QPushButton* k : {btnTitelNeuErstellen, btnDeaktivieren, btnEntfernen, btnVerwerfen, btnDatenspeichern, Hilfe,
                           Abbruch})
        b->addWidget(k);

    auto* links = new QVBoxLayout;
    links->addWidget(Vorgabenrahmen);
    links->addWidget(LTitelliste, 1);
    auto* haupt = new QHBoxLayout(this);
    haupt->addLayout(links, 1);
    haupt->addWidget(Buttonframe);
    // 9528 × 6732 twips, and never less than the controls need: an explicit
    // minimum replaces the layout's, which would squeeze the check boxes.
    const QSize inhalt = haupt->totalMinimumSize();
    setMinimumSize(std::max(640, inhalt.width()), std::max(480, inhalt.height()));
    resize(635, 449);

    logik_ = std::make_unique<titel::Kontrakttabelle>(LTitelliste->Liste(), bestand);
    logik_->FokusAufGitter = [this] { LTitelliste->InternListe()->setFocus(); };
    logik_->ZeigeNeueTitel = [](const std::vector<std::shared_ptr<clTitelobjekt>>& neue) {
        auto& d = frmNeueTitelAusTabelle::Instanz();
        d.LNeueTitel->clear();
        for (const auto& t : neue)
            d.LNeueTitel->addTopLevelItem(
                new QTreeWidgetItem(QStringList{q(IBModul::ErmittleDateiname(*t, IBModul::kursart::Basisname))}));
        d.cNeueTitel = neue;
        d.exec();
        return !d.Tag.isEmpty();
    };

    connect(btnVorgabenUebertragen, &QPushButton::clicked, this, [this] { VorgabenÜbernehmen(true); });
    connect(btnSpalteUebernehmen, &QPushButton::clicked, this, [this] { VorgabenÜbernehmen(false); });
    connect(btnTitelNeuErstellen, &QPushButton::clicked, this, [this] { logik_->TitelNeuErstellen(); });
    connect(btnDeaktivieren, &QPushButton::clicked, this, [this] { logik_->Deaktivieren(); });
    connect(btnEntfernen, &QPushButton::clicked, this, [this] { btnEntfernen_Click(); });
    connect(btnVerwerfen, &QPushButton::clicked, this, [this] { logik_->Verwerfen(); });
    connect(btnDatenspeichern, &QPushButton::clicked, this, [this] { logik_->Datenspeichern(); });
    connect(Hilfe, &QPushButton::clicked, this, [] { titel::ZeigeHilfethema(2); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });

    // Opening, each step on its own.
    schritt([&] { IBModul::LadeFensterzustand(this, titel::TabellenSektion); });
    schritt([&] { logik_->InitTitelListe(); });
    schritt([&] { logik_->TiteltabelleAufbauen(); });
    schritt([&] {
        logik_->SetzeFiltertext(
            IBModul::LeseEinstellung(titel::Parameterliste::Einstellungsanwendung, titel::TabellenSektion, "Filtertext", ""));
    });
}

frmTitelParaTabelle::~frmTitelParaTabelle() {
    // Unloading: widths, filter text, placement.
    schritt([&] { LTitelliste->Liste().SpeichereSpaltenbreiten(titel::TabellenSektion); });
    schritt([&] {
        IBModul::SchreibeEinstellung(titel::Parameterliste::Einstellungsanwendung, titel::TabellenSektion, "Filtertext",
                                     logik_->Filtertext());
    });
    schritt([&] { IBModul::SpeichereFensterzustand(this, titel::TabellenSektion); });
}

void frmTitelParaTabelle::VorgabenÜbernehmen(bool AlleSpalten) {
    logik_->VorgabenÜbernehmen(AlleSpalten, optVorgabeÜberschreiben->isChecked(),
                               optLeereVorgabeÜberschreiben->isChecked());
}

void frmTitelParaTabelle::btnEntfernen_Click() {
    if (logik_->Entfernen()) schliesse();
}

void frmTitelParaTabelle::Abbruch_Click() {
    if (logik_->DarfSchliessen()) schliesse();
}

void frmTitelParaTabelle::schliesse() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

void frmTitelParaTabelle::closeEvent(QCloseEvent* e) {
    // The close box asks as "Schließen" does.
    e->ignore();
    Abbruch_Click();
}

namespace IBModul {
void ZeigeKontrakttabelle(QWidget* eltern) {
    QPointer<frmTitelParaTabelle> f = new frmTitelParaTabelle(titel::IBTitel(), eltern);
    f->exec();
    delete f.data();
}
}  // namespace IBModul

}  // namespace vqx
