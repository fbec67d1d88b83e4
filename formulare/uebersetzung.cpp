/*
 * Gives Qt a German default locale and catalogue, and builds a proxy that rewrites the size and
 * date cells of a file list. The translator belongs to the application object, and its object name
 * is the only record that it is installed. The proxy changes displayed text alone, so sorting
 * keys, icons and file paths still come from the model beneath it.
 */
#include "formulare/uebersetzung.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include "platform/deutsch.h"
#include "platform/oledate.h"

namespace vqx {

namespace {

QLocale deutsch() { return QLocale(QLocale::German, QLocale::Germany); }

// Columns of QFileSystemModel: name, size, type, date modified.
class DeutscheDateizeilen final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int rolle) const override {
        if (rolle == Qt::DisplayRole && (index.column() == 1 || index.column() == 3))
            if (const auto* m = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                // The source model understands only its own indexes, so the proxy's index is
                // mapped back first.
                const QModelIndex quelle = mapToSource(index);
                if (index.column() == 3) {
                    const QDateTime t = m->lastModified(quelle);
                    if (!t.isValid()) return QString();
                    // Five characters of the time drop the seconds: a file stamped 09:05:30 shows
                    // "07.03.2024 09:05".
                    return QString::fromStdString(datumText(oleAusUnix(t.toSecsSinceEpoch())) + " " +
                                                  zeitText(oleAusUnix(t.toSecsSinceEpoch())).substr(0, 5));
                }
                if (m->isDir(quelle)) return QString();
                return deutsch().formattedDataSize(m->size(quelle));
            }
        return QIdentityProxyModel::data(index, rolle);
    }
};

}  // namespace

bool richteDeutschEin() {
    // The locale stays German even when loading the catalogue then fails.
    QLocale::setDefault(deutsch());
    return ladeQtUebersetzung();
}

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
    if (!uebersetzer->load(deutsch(), QStringLiteral("qtbase"), QStringLiteral("_"), pfad) ||
        !QCoreApplication::installTranslator(uebersetzer)) {
        // A translator left behind would carry the name the check above looks for, and later calls
        // would report success without a catalogue.
        delete uebersetzer;
        return false;
    }
    return true;
}

// The parent owns the proxy; with a null parent the caller must delete it.
QAbstractProxyModel* DeutscheDateiliste(QObject* eltern) { return new DeutscheDateizeilen(eltern); }

}  // namespace vqx
