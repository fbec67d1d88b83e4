// The operation buttons of the viewer window offscreen: each dialog driven
// while it is shown modally, the file dialog answered through its seam.
// The application object comes from the shared widget-test main.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <set>

#include "core/tickfile/tickschreiber.h"
#include "formulare/tests/modalhilfe.h"
#include "formulare/waehledatei.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"
#include "tickhilfe.h"
#include "viewer/dialoge/dialoge.h"
#include "viewer/dialoge/operationen_fenster.h"
#include "viewer/engine/operationen.h"

namespace vqx {
namespace {

// Runs `schritt` on the dialog of type D once it is shown modally.
template <class D>
void imDialog(std::function<void(D&)> schritt) {
    QTimer::singleShot(0, [schritt] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no such dialog";
            if (auto* w = QApplication::activeModalWidget()) w->hide();
            return;
        }
        schritt(*d);
    });
}

double um(int h, int m, double s = 0) { return oleDatum(2024, 3, 12) + (h * 3600 + m * 60 + s) / 86400.0; }

std::vector<Tickdatensatz> saetzeVon(const std::string& pfad) {
    const std::string b = leseDatei(pfad).value_or("");
    std::vector<Tickdatensatz> v;
    for (std::size_t o = KopfLaenge; o + SatzLaenge <= b.size(); o += SatzLaenge)
        v.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(b.data()) + o));
    return v;
}

class Dialoge : public ::testing::Test {
protected:
    Dialoge() {
        pfad_ = ordner_ / "DAX.VQX";
        detail::g_dateidialog = [this](const detail::Dateidialogauftrag& a) -> std::optional<std::string> {
            auftraege_.push_back(a);
            if (dateiantworten_.empty()) return std::nullopt;
            auto r = dateiantworten_.front();
            dateiantworten_.erase(dateiantworten_.begin());
            return r;
        };
    }
    ~Dialoge() override { detail::g_dateidialog = nullptr; }
    void oeffne(const std::vector<Tickdatensatz>& v) {
        test::schreibeTickdatei(pfad_, v);
        ASSERT_TRUE(f_.Initialisieren(pfad_, true));
        f_.setzeOperationen(InspektorOperationen());
    }
    std::vector<std::string> texte() const {
        std::vector<std::string> t;
        for (const auto& f : antwort_.fragen) t.push_back(f.text);
        return t;
    }

    test::TempOrdner ordner_;
    test::Beantworter antwort_;
    test::Wachhund wachhund_;
    std::string pfad_;
    std::vector<std::optional<std::string>> dateiantworten_;
    std::vector<detail::Dateidialogauftrag> auftraege_;
    frmDatenInspektor f_;
};

TEST_F(Dialoge, WaehleDateiOrdnerNameFilterUndPunkt) {
    EXPECT_EQ(QtDateifilter("VQX- und Textdateien|*.vqx;*.txt|Alle Dateien|*.*"),
              "VQX- und Textdateien (*.vqx *.VQX *.txt *.TXT);;Alle Dateien (*)");

    // A name with a folder starts there; a remembered file path stands for its folder.
    std::string name = "/daten/US/Export_DAX.txt";
    dateiantworten_ = {std::string("/daten/US/neu.txt")};
    EXPECT_TRUE(WaehleDatei(2, name, "T", "Textdateien|*.txt", "/egal"));
    EXPECT_EQ(name, "/daten/US/neu.txt");
    EXPECT_EQ(auftraege_.back().ordner, "/daten/US/");
    EXPECT_EQ(auftraege_.back().name, "Export_DAX.txt");
    EXPECT_FALSE(auftraege_.back().oeffnen);

    name.clear();
    dateiantworten_ = {std::nullopt};
    EXPECT_FALSE(WaehleDatei(1, name, "T", "Alle Dateien|*.*", ordner_ / "zuletzt.txt"));
    EXPECT_EQ(auftraege_.back().ordner, ordner_.ordner());
    EXPECT_TRUE(auftraege_.back().oeffnen);
    EXPECT_EQ(name, "");

    // Save: a name beginning with "." is refused and the dialog shown again.
    name = "x.txt";
    dateiantworten_ = {std::string("/tmp/.versteckt"), std::string("/tmp/gut.txt")};
    EXPECT_TRUE(WaehleDatei(2, name, "T", "Alle Dateien|*.*", ""));
    EXPECT_EQ(name, "/tmp/gut.txt");
    EXPECT_EQ(texte(), (std::vector<std::string>{"Ungültiger Dateiname! Der Name darf nicht mit einem Punkt anfangen!"}));
    EXPECT_EQ(auftraege_.size(), 4u);
}

// The range ends at the current row's exact moment (not cut to its second);
// a recorder appending every millisecond meanwhile loses no tick.
TEST_F(Dialoge, KorrekturUeberDenKnopf) {
    oeffne({{um(10, 0, 0), 10, 1}, {um(10, 0, 5.3), 20, 2}, {um(10, 0, 9), 30, 3}});
    f_.SetzeAktuelleZeile(1);

    bool geprueft = true;
    struct Stumm : Meldungsziel {
        void NeueStatusMeldung(const std::string& t, bool) override { ADD_FAILURE() << t; }
    } stumm;
    int ticks = 0;
    QTimer takt;
    takt.setInterval(1);
    QObject::connect(&takt, &QTimer::timeout, [&] {
        const double zeit = um(11, 0) + ticks * 1e-5;
        ++ticks;
        SchreibeTick({pfad_, {}, &geprueft, [zeit] { return Tickdatensatz{zeit, 5, 5}; }}, stumm);
    });
    takt.start();

    imDialog<frmDatenkorrektur>([&](frmDatenkorrektur& d) {
        EXPECT_EQ(d.Label4[1]->text(), "&mit");
        d.Korrekturart->setCurrentIndex(1);
        d.Korrekturart_Click();
        EXPECT_EQ(d.Label4[1]->text(), "&durch");
        d.Korrekturart->setCurrentIndex(0);
        d.Korrekturwert->setText("0");
        d.Okay_Click();  // refused
        d.Korrekturwert->setText("2");
        // Let the recorder write a while with the dialog open.
        ereignisse().warteBis([&] { return ticks >= 20; }, std::chrono::milliseconds(3000));
        d.Okay_Click();
    });
    f_.btnDatenkorrektur->click();
    const int vorher = ticks;
    ereignisse().warteBis([&] { return ticks >= vorher + 20; }, std::chrono::milliseconds(3000));
    takt.stop();

    const auto v = saetzeVon(pfad_);
    ASSERT_EQ(v.size(), 3u + static_cast<std::size_t>(ticks));
    EXPECT_EQ(v[0].Kurs, 20);
    EXPECT_EQ(v[1].Kurs, 40);
    EXPECT_EQ(v[2].Kurs, 30);
    std::set<double> zeiten;
    for (std::size_t i = 3; i < v.size(); ++i) zeiten.insert(v[i].Zeitpunkt);
    EXPECT_EQ(zeiten.size(), static_cast<std::size_t>(ticks));
    EXPECT_EQ(f_.AktuelleZeile(), 1);
    const auto t = texte();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].rfind("Korrekturen mit dem Wert 0", 0), 0u);
    EXPECT_EQ(t[1], "Sollen alle Daten im angegebenen Bereich wirklich mit 2 multipliziert werden (während der "
                    "Datenkorrektur wird der Datenstrom vorübergehend unterbrochen)?");
}

TEST_F(Dialoge, LoeschenUndEinfuegenUeberDieKnoepfe) {
    auto v = test::folge(10);
    oeffne(v);
    // Kind 3 without a current row: told, nothing changed.
    imDialog<frmDatenloeschen>([](frmDatenloeschen& d) {
        EXPECT_FALSE(d.Loeschart[0]->isEnabled());  // nothing marked
        EXPECT_TRUE(d.Loeschart[3]->isChecked());
        EXPECT_EQ(d.Kursanzahl->text(), "10");
        d.Okay_Click();
    });
    f_.btnZeilenLoeschen->click();
    EXPECT_EQ(saetzeVon(pfad_).size(), 10u);
    EXPECT_EQ(antwort_.fragen.back().text, "Es ist keine aktuelle Zeile markiert.");

    // Marked rows 2 and 4.
    auto* auswahl = f_.Tabelle->selectionModel();
    auswahl->select(f_.Modell->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auswahl->select(f_.Modell->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f_.SetzeAktuelleZeile(9);
    imDialog<frmDatenloeschen>([](frmDatenloeschen& d) {
        EXPECT_TRUE(d.Loeschart[0]->isEnabled());
        d.Loeschart[0]->setChecked(true);
        d.Okay_Click();
    });
    f_.btnZeilenLoeschen->click();
    EXPECT_EQ(saetzeVon(pfad_).size(), 8u);
    EXPECT_EQ(f_.AnzahlKurse, 8);
    EXPECT_EQ(f_.AktuelleZeile(), 7);  // limited to the new last row
    EXPECT_EQ(f_.DateiInfo2->text().toStdString(), "08 Kurse (1,0KB)");

    // Insertion: a count out of range is refused; 3 in front of row 5 keep that record current.
    f_.SetzeAktuelleZeile(5);
    imDialog<frmZeilenEinfuegen>([](frmZeilenEinfuegen& d) {
        for (const char* falsch : {"0", "32001", "abc"}) {
            d.Zeilenanzahl->setText(falsch);
            EXPECT_FALSE(d.Zeilenanzahl_Validate());
        }
        d.Zeilenanzahl->setText("3");
        d.OptWoEinfuegen[0]->setChecked(true);
        d.Okay_Click();
    });
    f_.btnZeilenEinfuegen->click();
    EXPECT_EQ(f_.AnzahlKurse, 11);
    EXPECT_EQ(f_.AktuelleZeile(), 8);
    EXPECT_EQ(antwort_.fragen.back().text,
              "Sollen 3 Zeile(n) eingefügt werden (während dieses Vorgangs wird der Datenstrom unterbrochen)?");

    // No current row: asked for one, no dialog.
    f_.SetzeAktuelleZeile(std::nullopt);
    f_.btnZeilenEinfuegen->click();
    EXPECT_EQ(antwort_.fragen.back().text, "Legen Sie bitte zunächst die aktuelle Zeile fest (durch Klicken mit der "
                                           "Maus in die Datentabelle).");
}

TEST_F(Dialoge, ImportUndExportUeberDieKnoepfe) {
    oeffne(test::folge(5));
    f_.SetzeAktuelleZeile(0);
    // Export: the range preset from the first and last record, a name
    // without "." gets ".txt".
    dateiantworten_ = {ordner_ / "ausgabe"};
    imDialog<frmDatenexport>([](frmDatenexport& d) { d.Okay_Click(); });
    f_.btnExport->click();
    EXPECT_EQ(auftraege_.back().name, "Export_DAX.txt");
    const std::string text = *leseDatei(ordner_ / "ausgabe.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    EXPECT_EQ(antwort_.fragen.back().text, "Es wurden 5 Kurse gespeichert.");
    EXPECT_EQ(registry::lese("datascope", "Pfade", "Export", ""), ordner_ / "ausgabe");
    EXPECT_NE(registry::lese("Kelmoran", "Dateninspektor", "ExportStartzeit", ""), "");

    // The tick file as the target: refused, the file stays.
    const std::string vorher = *leseDatei(pfad_);
    dateiantworten_ = {pfad_};
    imDialog<frmDatenexport>([](frmDatenexport& d) { d.Okay_Click(); });
    f_.btnExport->click();
    EXPECT_EQ(*leseDatei(pfad_), vorher);
    EXPECT_EQ(antwort_.fragen.back().text, "Die geöffnete Tickdatei kann nicht als Exportdatei gewählt werden.");

    // Import of that text, replacing everything: the same records again.
    dateiantworten_ = {ordner_ / "ausgabe.txt"};
    imDialog<frmDatenimport>([](frmDatenimport& d) {
        d.optErsetzen->setChecked(true);
        d.Okay_Click();
    });
    f_.btnImport->click();
    EXPECT_EQ(antwort_.fragen.back().text, "Dabei werden alle vorhandenen Daten des Titels gelöscht!");
    EXPECT_EQ(f_.AnzahlKurse, 5);
    EXPECT_EQ(f_.AktuelleZeile(), 4);
    EXPECT_EQ(registry::lese("datascope", "Pfade", "Import", ""), ordner_ / "ausgabe.txt");
    EXPECT_EQ(auftraege_.back().ordner, ordner_.ordner());  // the last path's folder
}

// Presses Escape on the third look during a search, releases it when the
// search waits for the key to come up. Each look moves the clock on, so
// the search lets events run at every look.
class EscapePumpe : public Ereignisschleife {
public:
    EscapePumpe(QWidget* ziel, StellbareUhr& uhr) : ziel_(ziel), uhr_(uhr) {}
    int einmalAufrufe = 0;
    void einmal() override {
        uhr_.vorstellen(std::chrono::milliseconds(50));
        if (++einmalAufrufe == 3) {
            QKeyEvent taste(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(ziel_, &taste);
        }
        QCoreApplication::processEvents();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override {
        QKeyEvent los(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(ziel_, &los);
        return bedingung();
    }

private:
    QWidget* ziel_;
    StellbareUhr& uhr_;
};

TEST_F(Dialoge, SucheF3UndEscape) {
    auto v = test::folge(10);
    v[3].Kurs = 500;
    v[7].Kurs = 600;
    oeffne(v);
    f_.show();
    // F3 before any search opens the dialog.
    imDialog<frmSuchen>([](frmSuchen& d) {
        d.LSuchoptionen->setCurrentIndex(1);
        EXPECT_FALSE(d.Zeitfeld->isVisibleTo(&d));
        d.LGroesserKleiner->setCurrentIndex(1);
        d.txtWert->setText("abc");
        d.Okay_Click();  // refused
        d.txtWert->setText("400");
        d.LSuchbereich->setCurrentIndex(0);
        d.Okay_Click();
    });
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&f_, &f3);
    EXPECT_EQ(f_.AktuelleZeile(), 3);
    EXPECT_EQ(registry::lese("Kelmoran", "VQXSuche", "Suchwert", ""), "400");
    QCoreApplication::sendEvent(&f_, &f3);
    EXPECT_EQ(f_.AktuelleZeile(), 7);
    QCoreApplication::sendEvent(&f_, &f3);
    EXPECT_EQ(f_.AktuelleZeile(), 7);
    EXPECT_EQ(texte(), (std::vector<std::string>{"Geben Sie als Suchwert bitte eine gültige Zahl an.",
                                                 "Die Suche ist beendet. Die gesuchten Daten wurden nicht gefunden."}));

    // Escape during a long search ends it and leaves the window open.
    test::schreibeTickdatei(pfad_, test::folge(20000));
    f_.btnAktualisieren->click();
    antwort_.fragen.clear();
    {
        StellbareUhr uhr(um(12, 0));
        UhrEinsetzen mitUhr(uhr);
        EscapePumpe pumpe(&f_, uhr);
        EreignisschleifeEinsetzen mit(pumpe);
        imDialog<frmSuchen>([](frmSuchen& d) {
            EXPECT_EQ(d.txtWert->text(), "400");  // kept from the last time
            d.txtWert->setText("1E+30");
            d.Okay_Click();
        });
        f_.btnSuchen->click();
        EXPECT_EQ(pumpe.einmalAufrufe, 3);
    }
    EXPECT_TRUE(f_.isVisible());
    EXPECT_EQ(texte(), (std::vector<std::string>{"Die Suche wurde abgebrochen!",
                                                 "Die gesuchten Daten konnten nicht gefunden werden."}));
}

// The start-date search lets none of the calling program's events run while
// it reads (a recorder's timer waits), and still sees Escape.
// (No modal window here, so no watchdog either: building the file takes long
// under the sanitizers.)
TEST(Startsuche, LaesstKeineEreignisseLaufen) {
    test::TempOrdner ordner;
    test::Beantworter antwort_;
    const std::string pfad = ordner / "DAX.VQX";
    const double t0 = 46000.0;
    test::schreibeTickdatei(pfad, test::folge(500001, t0));
    frmDatenInspektor f;  // not shown: an Escape would reach it only through the watch
    ASSERT_TRUE(f.Initialisieren(pfad, true));
    int takte = 0;
    QTimer takt;
    takt.setInterval(0);
    QObject::connect(&takt, &QTimer::timeout, [&] { ++takte; });
    takt.start();
    f.SucheStartDatum(t0 + 499999.0 / 86400);  // two probes
    takt.stop();
    EXPECT_EQ(f.AktuelleZeile(), 499999);
    EXPECT_LE(takte, 1);  // the one pass before the search

    // Escape, pressed once the search reads.
    f.SetzeAktuelleZeile(5);
    QTimer::singleShot(0, &f, [&f] {
        QCoreApplication::postEvent(
            &f, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    f.SucheStartDatum(t0 + 499999.0 / 86400);
    EXPECT_EQ(f.AktuelleZeile(), 5);
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].text, "Suche wurde abgebrochen!");
}

// The first record read is dated 0: the search says that, once.
TEST_F(Dialoge, SucheAmNullDatumMeldetEinmal) {
    auto v = test::folge(10);
    v[0].Zeitpunkt = 0;
    oeffne(v);
    imDialog<frmSuchen>([](frmSuchen& d) {
        d.LSuchoptionen->setCurrentIndex(1);
        d.LGroesserKleiner->setCurrentIndex(1);
        d.txtWert->setText("1000");
        d.LSuchbereich->setCurrentIndex(0);
        d.Okay_Click();
    });
    f_.btnSuchen->click();
    EXPECT_EQ(texte(), std::vector<std::string>{"Die Suche wurde wegen 0-Datum abgebrochen!"});
}

// A range picker set from a damaged record's time keeps what it showed.
TEST_F(Dialoge, ZeitwahlNimmtKeinUnbrauchbaresDatum) {
    QDateTimeEdit feld;
    const QDateTime gezeigt(QDate(2024, 3, 12), QTime(10, 0, 0));
    for (double d : {1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        feld.setDateTime(gezeigt);
        Zeitwahl w(&feld);
        w.setze(d);
        EXPECT_EQ(feld.dateTime(), gezeigt) << d;
        EXPECT_DOUBLE_EQ(w.wert(), um(10, 0)) << d;
        EXPECT_FALSE(alsQDateTime(d).isValid()) << d;
    }
}

}  // namespace
}  // namespace vqx
