// marktiefe_client SYMBOL...: the reference client of rec_bis's market-depth
// server. Creates an object, connects, subscribes the symbols ("venue,symbol,
// code 1,code 2") and prints every order book that arrives, until Ctrl+C.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <cstdio>
#include <string>

#include "recorder/marktiefe/dbusdienst.h"
#include "bis/marktiefe/namen.h"
#include "platform/deutsch.h"

using namespace vqx;

namespace {

class Empfaenger : public QObject {
    Q_OBJECT
  public slots:
    // Takes the whole message, since the second argument is a structure that has to be unpacked by
    // hand; a signal of another shape is dropped without output.
    void ereignis(const QDBusMessage& m) {
        const auto args = m.arguments();
        marktiefe::Tiefendaten d;
        if (args.size() != 2 || !marktiefe::LeseTiefendaten(args[1].value<QDBusArgument>(), d))
            return;
        std::printf("%s  %s  Bezahlt %s (%d)  Geld %s (%d)  Brief %s (%d)\n",
                    args[0].toString().toUtf8().constData(), datumZeitText(d.LastDatum).c_str(),
                    zahlText(d.LBezahlt, 7).c_str(), d.LBezahltVol, zahlText(d.LGeld, 7).c_str(),
                    d.LGeldVol, zahlText(d.LBrief, 7).c_str(), d.LBriefVol);
        // Walks outward from the middle of the array: i = 0 pairs bid 9 with ask 10, i = 9 pairs
        // bid 0 with ask 19.
        for (std::size_t i = 0; i < 10; ++i) {
            const std::size_t geld = 9 - i, brief = 10 + i;
            // Skips a row only when both sides have no price, and goes on after it, so the printed
            // number remains the level.
            if (d.L2Kurse[geld] == 0 && d.L2Kurse[brief] == 0) continue;
            std::printf("  %2zu  %12s %10s | %-12s %-10s\n", i + 1,
                        zahlText(d.L2Vol[geld], 7).c_str(), zahlText(d.L2Kurse[geld], 7).c_str(),
                        zahlText(d.L2Kurse[brief], 7).c_str(), zahlText(d.L2Vol[brief], 7).c_str());
        }
        // Output to a pipe or file is buffered in blocks; without the flush a book would show up
        // late, or be lost at Ctrl+C.
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr,
            "Aufruf: marktiefe_client SYMBOL... (Symbol: Handelsplatz,Symbolnummer,Code1,Code2)\n");
        return 2;
    }
    const marktiefe::Dbusnamen namen = bis::BisDbusnamen();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "Keine Verbindung zum Sitzungsbus.\n");
        return 1;
    }
    QDBusInterface fabrik(namen.Dienst, namen.Pfad, namen.Fabrik, bus);
    // The factory answers with the path of a new object that belongs to this connection; all
    // further calls go to that path.
    QDBusReply<QDBusObjectPath> pfad = fabrik.call(QStringLiteral("Erzeuge"));
    if (!pfad.isValid()) {
        std::fprintf(stderr, "rec_bis antwortet nicht: %s\n",
                     pfad.error().message().toUtf8().constData());
        return 1;
    }
    const QString objekt = pfad.value().path();
    Empfaenger empfaenger;
    // Connected before the first subscription, so that no early book is missed.
    bus.connect(namen.Dienst, objekt, namen.Schnittstelle, QStringLiteral("NeueMarktTiefe"),
                &empfaenger, SLOT(ereignis(QDBusMessage)));
    QDBusInterface server(namen.Dienst, objekt, namen.Schnittstelle, bus);
    // Must come before AddSymbol, which is refused on an object that is not connected.
    server.call(QStringLiteral("Connect"), 0);
    for (int i = 1; i < argc; ++i) {
        QDBusReply<bool> ok =
            server.call(QStringLiteral("AddSymbol"), QString::fromLocal8Bit(argv[i]));
        // A refused symbol or a failed call is reported and the remaining symbols are still tried;
        // the program waits for books even if none was accepted.
        if (!ok.isValid() || !ok.value())
            std::fprintf(stderr, "Symbol nicht angenommen: %s\n", argv[i]);
    }
    // The event loop delivers the signals to the slot. No Deconnect is needed at the end: the
    // service releases the object once this client has left the bus.
    return app.exec();
}

#include "client.moc"
