#include "formulare/uebersetzung.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <fstream>
#include <memory>

#include "platform/testhilfe.h"

namespace vqx {
namespace {

QString qt(const char* kontext, const char* text) {
    return QCoreApplication::translate(kontext, text);
}

// The texts a user met in English: the file dialog's labels and the buttons
// every standard dialog takes from the platform theme.
TEST(QtUebersetzung, StandarddialogeSprechenDeutsch) {
    test::TempOrdner tmp;
    // Without the catalogue the program runs on with Qt's English texts.
    EXPECT_FALSE(ladeQtUebersetzung(tmp.pfad()));
    EXPECT_EQ(qt("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

    ASSERT_TRUE(ladeQtUebersetzung()) << "Qt's German catalogue is missing (qt6-translations-l10n)";
    EXPECT_EQ(qt("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(qt("QPlatformTheme", "Open"), QStringLiteral("Öffnen"));

    QFileDialog dialog(nullptr, QStringLiteral("Datei öffnen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* suchenIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* dateiname = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* dateityp = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    ASSERT_TRUE(suchenIn && dateiname && dateityp);
    for (QLabel* l : {suchenIn, dateiname, dateityp}) {
        const QString text = l->text();
        EXPECT_FALSE(text.contains(QStringLiteral("Look in")) ||
                     text.contains(QStringLiteral("File name")) ||
                     text.contains(QStringLiteral("Files of type")))
            << text.toStdString();
    }
    bool abbrechen = false;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        abbrechen |= b->text() == QStringLiteral("Abbrechen");
    EXPECT_TRUE(abbrechen);

    // A second call installs nothing more.
    const auto vorher = qApp->findChildren<QTranslator*>().size();
    EXPECT_TRUE(ladeQtUebersetzung());
    EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), vorher);
}

// German as the default locale: calendar pop-ups and date fields made after
// the call speak German whatever the machine's locale.
TEST(QtUebersetzung, DeutschIstVorgabe) {
    const QLocale vorher;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    richteDeutschEin();
    QCalendarWidget kalender;
    EXPECT_EQ(kalender.locale().language(), QLocale::German);
    EXPECT_EQ(kalender.locale().monthName(3), QStringLiteral("März"));
    QLocale::setDefault(vorher);
}

// The file dialog's list: date and size the German way, whatever
// QLocale::system() says; names and types pass through.
TEST(QtUebersetzung, DateilisteMitDeutschenDaten) {
    test::TempOrdner tmp;
    const std::string datei = tmp / "kurse.vqx";
    std::ofstream(datei) << std::string(1536, 'x');
    const QDateTime zeit(QDate(2024, 3, 7), QTime(9, 5, 30));
    {
        QFile f(QString::fromStdString(datei));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(zeit, QFileDevice::FileModificationTime));
    }
    QFileSystemModel modell;
    const QModelIndex wurzel = modell.setRootPath(QString::fromStdString(tmp.pfad()));
    // The model reads the folder in its own thread once asked to (the
    // temporary folder holds the settings' folder too).
    const QString dateiname = QString::fromStdString(datei);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (modell.canFetchMore(wurzel)) modell.fetchMore(wurzel);
            return modell.index(dateiname).isValid() && modell.size(modell.index(dateiname)) == 1536;
        },
        5000));
    std::unique_ptr<QAbstractProxyModel> liste(DeutscheDateiliste(nullptr));
    liste->setSourceModel(&modell);
    const QModelIndex zeile = liste->mapFromSource(modell.index(dateiname));
    auto zelle = [&](int spalte) { return liste->index(zeile.row(), spalte, zeile.parent()).data().toString(); };
    EXPECT_EQ(zelle(0), QStringLiteral("kurse.vqx"));
    EXPECT_EQ(zelle(1), QStringLiteral("1,50 KiB"));
    EXPECT_EQ(zelle(3), QStringLiteral("07.03.2024 09:05"));
}

}  // namespace
}  // namespace vqx
