#include "formulare/uebersetzung.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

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

}  // namespace
}  // namespace vqx
