#include "formulare/uebersetzung.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace vqx {

bool ladeQtUebersetzung(const std::string& ordner) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // Once per application object: a second call finds the installed one.
    if (app->findChild<QTranslator*>(QStringLiteral("vqxQtDeutsch"), Qt::FindDirectChildrenOnly))
        return true;
    const QString pfad = ordner.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                        : QString::fromStdString(ordner);
    auto* uebersetzer = new QTranslator(app);
    uebersetzer->setObjectName(QStringLiteral("vqxQtDeutsch"));
    if (!uebersetzer->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                           QStringLiteral("_"), pfad) ||
        !QCoreApplication::installTranslator(uebersetzer)) {
        delete uebersetzer;
        return false;
    }
    return true;
}

}  // namespace vqx
