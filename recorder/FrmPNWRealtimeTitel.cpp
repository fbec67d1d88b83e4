#include "recorder/FrmPNWRealtimeTitel.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTreeWidget>
#include <memory>

#include "foldertree/FolderTreeView.h"
#include "formulare/fensterplatz.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "formulare/qtext.h"

namespace vqx {

namespace {

constexpr const char* Platzsektion = "RealtimeTitel";
constexpr const char* Spaltensektion = "VQXFileSelect";
constexpr int KeyRolle = Qt::UserRole + 1;
constexpr int TagRolle = Qt::UserRole + 2;
// One character unit of the form: 120 twips across, 240 down, at 15 twips a pixel.
constexpr double EinheitX = 8.0;
constexpr double EinheitY = 16.0;


}  // namespace

FrmPNWRealtimeTitel::FrmPNWRealtimeTitel(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kelmoran Realtime-Titel wählen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setSizeGripEnabled(true);
    setMinimumSize(300, 300);
    resize(501, 337);

    Label1 = new QLabel(QStringLiteral("Suchen in:"), this);
    PfadFeld = new QLabel(this);
    PfadFeld->setFrameShape(QFrame::Panel);
    PfadFeld->setFrameShadow(QFrame::Sunken);
    PfadFeld->setToolTip(QStringLiteral("Gewählter Ordner"));
    KatalogListe = new FolderTreeView(this);
    Titelliste = new QTreeWidget(this);
    Titelliste->setRootIsDecorated(false);
    Titelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Titelliste->setColumnCount(2);
    auto* kopf = new QTreeWidgetItem;
    const char* const spalten[2] = {"Titel", "WKN"};
    for (int i = 0; i < 2; ++i) {
        kopf->setText(i, QString::fromUtf8(spalten[i]));
        kopf->setData(i, SpaltenschluesselRolle, QString::fromUtf8(spalten[i]));
    }
    Titelliste->setHeaderItem(kopf);
    // "Titel" takes what "WKN" leaves of the list, so it grows with the window.
    Titelliste->header()->setStretchLastSection(false);
    Titelliste->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Titelliste->setColumnWidth(1, 160);
    Titelliste->header()->setSectionsClickable(true);
    RahmenUnten = new QWidget(this);
    Okay = new QPushButton(QStringLiteral("OK"), RahmenUnten);
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), RahmenUnten);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), RahmenUnten);
    Hilfe->hide();

    connect(KatalogListe, &FolderTreeView::PathChanged, this,
            [this](const QString& pfad) { KatalogListe_PathChanged(pfad); });
    connect(Okay, &QPushButton::clicked, this, [this] { schritt([&] { Okay_Click(); }); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Titelliste, &QTreeWidget::itemDoubleClicked, this, [this] { schritt([&] { Okay_Click(); }); });
    connect(Titelliste->header(), &QHeaderView::sectionClicked, this,
            [this](int spalte) { schritt([&] { IBModul::SortiereNachSpalte(Titelliste, spalte); }); });

    schritt([&] { IBModul::LeseSpaltenbreiten(Titelliste, Spaltensektion); });
    schritt([&] { IBModul::LadeFensterzustand(this, Platzsektion); });
    ordne();
}

FrmPNWRealtimeTitel::~FrmPNWRealtimeTitel() {
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    schritt([&] { IBModul::SpeichereSpaltenbreiten(Titelliste, Spaltensektion); });
}

void FrmPNWRealtimeTitel::SetzeKleinsteGroesse(int breite, int hoehe) {
    setMinimumSize(breite, hoehe);
    resize(size().expandedTo(minimumSize()));
}

void FrmPNWRealtimeTitel::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    zeigeGewaehltenOrdner();
}

void FrmPNWRealtimeTitel::zeigeGewaehltenOrdner() {
    QTreeWidget* baum = KatalogListe->Ordnerliste();
    QTreeWidgetItem* knoten = KatalogListe->SelectedNode();
    if (!baum || !knoten) return;
    baum->scrollToItem(knoten);
    QScrollBar* quer = baum->horizontalScrollBar();
    const QRect r = baum->visualItemRect(knoten);  // starts after the node's indentation
    const int links = quer->value() + r.left();  // from the tree's own left edge
    const int ende = links + baum->iconSize().width() + baum->fontMetrics().horizontalAdvance(knoten->text(0)) + 8;
    // From the root when it all fits, else from just before the folder.
    quer->setValue(ende <= baum->viewport()->width() ? 0 : links - baum->indentation());
}

void FrmPNWRealtimeTitel::SetzeMehrfachauswahl(bool mehrere) {
    Titelliste->setSelectionMode(mehrere ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
}

void FrmPNWRealtimeTitel::SetzeHilfeknopf(bool zeigen) {
    Hilfe->setHidden(!zeigen);
    ordne();
}

Tickdateizeile FrmPNWRealtimeTitel::Zeile(int position) const {
    Tickdateizeile z;
    if (QTreeWidgetItem* e = Titelliste->topLevelItem(position)) {
        z.Titel = e->text(0).toStdString();
        z.WKN = e->text(1).toStdString();
        z.Key = e->data(0, KeyRolle).toString().toStdString();
        z.Tag = e->data(0, TagRolle).toString().toStdString();
    }
    return z;
}

std::vector<Tickdateizeile> FrmPNWRealtimeTitel::AusgewaehlteZeilen() const {
    std::vector<Tickdateizeile> zeilen;
    for (int i = 0; i < Titelliste->topLevelItemCount(); ++i)
        if (Titelliste->topLevelItem(i)->isSelected()) zeilen.push_back(Zeile(i));
    return zeilen;
}

void FrmPNWRealtimeTitel::KatalogListe_PathChanged(const QString& Pfad) {
    Titelliste->clear();
    const Tickdateiliste liste = LeseTickdateiliste(Pfad.toStdString(), NurMitSaetzen);
    zeigeGewaehltenOrdner();
    if (!liste.ordnerGefunden) return;
    // Linux paths differ by letter case, so the folder is shown as it is.
    PfadFeld->setText(q(liste.pfad) + QLatin1Char(' '));
    const bool sortiert = Titelliste->isSortingEnabled();
    Titelliste->setSortingEnabled(false);
    for (const Tickdateizeile& z : liste.zeilen) {
        auto* e = new QTreeWidgetItem(Titelliste);
        e->setText(0, q(z.Titel));
        e->setText(1, q(z.WKN));
        e->setData(0, KeyRolle, q(z.Key));
        e->setData(0, TagRolle, q(z.Tag));
    }
    if (sortiert) Titelliste->setSortingEnabled(true);
    if (!liste.fehler.empty())
        ZeigeMeldung("Fehler beim Wechseln des VQX-Pfades aufgetreten: " + liste.fehler);
}

void FrmPNWRealtimeTitel::Okay_Click() {
    if (Titelliste->topLevelItemCount() == 0) {
        ZeigeMeldung("Es sind keine Titel ausgewählt!");
        return;
    }
    if (IBModul::ZaehleAusgewaehlte(Titelliste) == 0) {
        if (ZeigeMeldung("Möchten Sie alle Titel aus diesem Verzeichnis auswählen?", meldung::JaNein) !=
            meldung::ErgebnisJa)
            return;
        // With single selection each row replaces the one before: the last stays.
        for (int i = 0; i < Titelliste->topLevelItemCount(); ++i) {
            QTreeWidgetItem* e = Titelliste->topLevelItem(i);
            if (Titelliste->selectionMode() == QAbstractItemView::SingleSelection) Titelliste->clearSelection();
            e->setSelected(true);
        }
    }
    Tag = QStringLiteral("OK");
    hide();
}

void FrmPNWRealtimeTitel::Abbruch_Click() {
    Tag.clear();
    hide();
}

void FrmPNWRealtimeTitel::reject() { Abbruch_Click(); }

void FrmPNWRealtimeTitel::closeEvent(QCloseEvent* e) {
    // Only the user's close box asks; a close by the program goes ahead.
    if (!e->spontaneous()) {
        QDialog::closeEvent(e);
        return;
    }
    e->ignore();
    if (ZeigeMeldung("Einstellungen verwerfen?", meldung::JaNein) == meldung::ErgebnisJa) Abbruch_Click();
}

void FrmPNWRealtimeTitel::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ordne();
}

// Tree on the left 40 %, list beside it, buttons in the bottom strip on the right.
void FrmPNWRealtimeTitel::ordne() {
    const int breite = width();
    const int hoehe = height();
    const int x0 = static_cast<int>(0.8 * EinheitX);
    const int rand = static_cast<int>(0.5 * EinheitX);
    const int abstand = static_cast<int>(0.7 * EinheitX);
    const int knopfH = Okay->sizeHint().height();
    const int stripH = knopfH + 2 * rand;
    RahmenUnten->setGeometry(0, hoehe - stripH, breite, stripH);
    const int zeileH = static_cast<int>(1.2 * EinheitY);
    Label1->setGeometry(x0, rand, 80, zeileH);
    const int pfadX = x0 + 80;
    PfadFeld->setGeometry(pfadX, rand, std::max(10, breite - pfadX - rand), zeileH);
    const int baumY = rand + zeileH + rand;
    const int baumB = std::max(10, static_cast<int>(0.4 * breite) - x0);
    const int baumH = std::max(10, hoehe - stripH - baumY);
    KatalogListe->setGeometry(x0, baumY, baumB, baumH);
    const int listeX = x0 + baumB + abstand;
    Titelliste->setGeometry(listeX, baumY, std::max(10, breite - listeX - rand), baumH);
    const int knopfB = std::max(Okay->sizeHint().width(), Abbruch->sizeHint().width());
    const int abbruchX = breite - static_cast<int>(1.5 * knopfB);
    Abbruch->setGeometry(abbruchX, rand, knopfB, knopfH);
    const int okayX = abbruchX - knopfB / 5 - knopfB;
    Okay->setGeometry(okayX, rand, knopfB, knopfH);
    Hilfe->setGeometry(okayX - knopfB / 5 - knopfB, rand, knopfB, knopfH);
    zeigeGewaehltenOrdner();
}

void OeffneTickdateiAusOrdner(QWidget* fenster, std::string& letzterOrdner, const std::string& datenordner,
                              const std::function<void(const std::string& datei, QWidget* fenster)>& zeige,
                              bool nurMitSaetzen, int mindestBreite, int mindestHoehe) {
    // Owned here, so the dialog goes when the command ends whatever happens.
    auto dialog = std::make_unique<FrmPNWRealtimeTitel>(fenster);
    dialog->NurMitSaetzen = nurMitSaetzen;
    if (mindestBreite > 0 || mindestHoehe > 0)
        dialog->SetzeKleinsteGroesse(std::max(mindestBreite, 300), std::max(mindestHoehe, 300));
    try {
        dialog->KatalogListe->setzePath(q(letzterOrdner.empty() ? datenordner : letzterOrdner));
        dialog->SetzeMehrfachauswahl(false);
        dialog->exec();
        if (dialog->Tag == QStringLiteral("OK")) {
            std::string ordner = dialog->KatalogListe->Path().toStdString();
            letzterOrdner = ordner;
            const std::vector<Tickdateizeile> zeilen = dialog->AusgewaehlteZeilen();
            // The row's file name, not its short name: a long-name header, a
            // renamed file or a lower-case extension would miss the file.
            if (!zeilen.empty() && zeige) {
                if (ordner.empty() || ordner.back() != '/') ordner += '/';
                dialog->hide();
                zeige(ordner + zeilen.back().Key, fenster);
            }
        }
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler aufgetreten: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + f.what());
    }
}

}  // namespace vqx
