// marktiefe_client SYMBOL...: the reference client of the editions'
// market-depth servers (rec_bis by default, another with --dienst, e.g.
// vqx.rec_vodidaz). Creates an object, connects, subscribes the symbols in
// the edition's syntax and prints every order book that arrives, until
// Ctrl+C. A symbol without a book after the wait (15 s, --wartezeit) is
// named; with none at all it ends. The names of the factory and the objects
// follow from the bus name and the factory's node, which the server shows
// by introspection (each edition's Dbusnamen: "/<class>", "<name>.<class>",
// "<name>.Fabrik").
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QRegularExpression>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/deutsch.h"
#include "recorder/marktiefe/dbusdienst.h"

using namespace vqx;

namespace {

// Asks the server for its names, has its factory create an object and prints the order books this
// object signals. main checks the arguments before it touches the bus; after that come
// introspection, Erzeuge, the signal connection, Connect and AddSymbol, in an order where later
// steps use the names and the path gained by earlier ones. Empfaenger notes which symbols got a
// book, and a one-shot timer compares that set with the accepted symbols. The exit code is 2 for
// wrong arguments and 1 when the server, the symbols or the books fail to come.
const char* const Aufruf =
    "Aufruf: marktiefe_client [--dienst NAME] [--wartezeit SEKUNDEN] SYMBOL...\n"
    "  Zeigt die Orderbücher, die ein Aufzeichner für Kelmoran bereitstellt, bis Strg+C.\n"
    "  Ein Symbol ohne Orderbuch nach der Wartezeit (15 Sekunden) wird genannt;\n"
    "  kommt für keines eines, endet das Programm.\n"
    "  --dienst: der Busname des Aufzeichners, vqx.rec_bis (Vorgabe) oder\n"
    "  vqx.rec_vodidaz.\n"
    "  SYMBOL bei rec_bis: Handelsplatz,Symbolnummer,Code1,Code2, zum Beispiel\n"
    "  3,846959,0,0 (die Titel mit Markttiefe in rec_bis); bei rec_vodidaz:\n"
    "  Symbol@Typ@Markt mit dem Börsenkürzel am Symbol, zum Beispiel SAP.xe@1@213.\n"
    "  Auf dem Sitzungsbus des laufenden Aufzeichners: ./run.sh rec_bis und\n"
    "  ./run.sh rec_vodidaz nennen den Befehl mit der Adresse des Busses.\n";

// The program behind a bus name ("vqx.rec_bis": "rec_bis"), for messages.
QString programmname(const QString& dienst) {
    return dienst.startsWith(QLatin1String("vqx.")) ? dienst.mid(4) : dienst;
}

// The edition's names: its factory is the one node below "/".
bool findeNamen(QDBusConnection& bus, const QString& dienst, marktiefe::Dbusnamen& namen,
                QString& fehler) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        dienst, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    // Blocks for at most 10 seconds (10000 ms). An error or an answer that is not a string makes
    // the reply invalid, and its error text goes back through `fehler`.
    QDBusReply<QString> xml = bus.call(m, QDBus::Block, 10000);
    if (!xml.isValid()) {
        fehler = xml.error().message();
        return false;
    }
    // The closing quote must follow the name directly, so a node named by a path with slashes does
    // not match. The first match in the text is taken.
    static const QRegularExpression knoten(QStringLiteral("<node name=\"([A-Za-z_][A-Za-z0-9_]*)\""));
    const auto treffer = knoten.match(xml.value());
    if (!treffer.hasMatch()) {
        fehler = QStringLiteral("kein Markttiefen-Server unter diesem Namen");
        return false;
    }
    const QString klasse = treffer.captured(1);
    // With vqx.rec_bis and a node clBISServer this gives the path "/clBISServer", the interface
    // "vqx.rec_bis.clBISServer" and the factory "vqx.rec_bis.Fabrik".
    namen = {dienst, QStringLiteral("/") + klasse, dienst + QStringLiteral(".") + klasse,
             dienst + QStringLiteral(".Fabrik")};
    return true;
}

// The symbol's text without blanks, as the server names its books.
std::string ohneLeerzeichen(std::string s) {
    std::erase(s, ' ');
    return s;
}

// Its slot runs from the event loop of main and takes the whole message, because the book is a
// struct that has to be read from a QDBusArgument.
class Empfaenger : public QObject {
    Q_OBJECT
  public:
    // Symbols, without blanks, that have had at least one readable book.
    std::set<std::string> erhalten;
  public slots:
    void ereignis(const QDBusMessage& m) {
        const auto args = m.arguments();
        marktiefe::Tiefendaten d;
        // The count is tested before args[1] is touched. A message of another shape is dropped and
        // does not mark its symbol as received.
        if (args.size() != 2 || !marktiefe::LeseTiefendaten(args[1].value<QDBusArgument>(), d))
            return;
        erhalten.insert(ohneLeerzeichen(args[0].toString().toStdString()));
        std::printf("%s  %s  Bezahlt %s (%d)  Geld %s (%d)  Brief %s (%d)\n",
                    args[0].toString().toUtf8().constData(), datumZeitText(d.LastDatum).c_str(),
                    zahlText(d.LBezahlt, 7).c_str(), d.LBezahltVol, zahlText(d.LGeld, 7).c_str(),
                    d.LGeldVol, zahlText(d.LBrief, 7).c_str(), d.LBriefVol);
        for (std::size_t i = 0; i < 10; ++i) {
            // The 20 levels lie around the middle, with the bid side going down from 9 and the ask
            // side up from 10: i = 0 pairs 9 with 10, and i = 9 pairs 0 with 19.
            const std::size_t geld = 9 - i, brief = 10 + i;
            // A row is left out when both prices are 0; with a price on one side it is still
            // printed.
            if (d.L2Kurse[geld] == 0 && d.L2Kurse[brief] == 0) continue;
            std::printf("  %2zu  %12s %10s | %-12s %-10s\n", i + 1,
                        zahlText(d.L2Vol[geld], 7).c_str(), zahlText(d.L2Kurse[geld], 7).c_str(),
                        zahlText(d.L2Kurse[brief], 7).c_str(), zahlText(d.L2Vol[brief], 7).c_str());
        }
        // A pipe or file makes stdout fully buffered, so without the flush a book would show up
        // late.
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> symbole;
    int wartezeit = 15;  // seconds for a symbol's first book
    QString dienst = QStringLiteral("vqx.rec_bis");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--hilfe") == 0 ||
            std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", Aufruf);
            return 0;
        }
        if (std::strcmp(argv[i], "--wartezeit") == 0) {
            // A missing value becomes the empty text, which from_chars refuses, so it ends in the
            // same message as a wrong one.
            const char* text = i + 1 < argc ? argv[++i] : "";
            const char* ende = text + std::strlen(text);
            const auto [p, ec] = std::from_chars(text, ende, wartezeit);
            // from_chars stops at the first character that is no digit: "15s" leaves p before ende
            // and is refused. The upper bound also keeps the later product with 1000 at 3600000,
            // well within an int.
            if (ec != std::errc() || p != ende || wartezeit < 1 || wartezeit > 3600) {
                std::fprintf(stderr, "--wartezeit braucht Sekunden von 1 bis 3600, nicht \"%s\"\n", text);
                return 2;
            }
            continue;
        }
        if (std::strcmp(argv[i], "--dienst") == 0) {
            dienst = QString::fromLocal8Bit(i + 1 < argc ? argv[++i] : "");
            // D-Bus allows a name 255 characters. A leading colon marks the unique name of a
            // connection, from which no interface names can be formed.
            if (dienst.isEmpty() || dienst.size() > 255 || dienst.startsWith(QLatin1Char(':'))) {
                std::fprintf(stderr, "--dienst braucht einen Busnamen, zum Beispiel vqx.rec_vodidaz\n");
                return 2;
            }
            continue;
        }
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "Unbekannte Angabe: %s\n%s", argv[i], Aufruf);
            return 2;
        }
        symbole.emplace_back(argv[i]);
    }
    if (symbole.empty()) {
        std::fprintf(stderr, "%s", Aufruf);
        return 2;
    }
    // Kept in a variable because the messages below, and the one in the timer's lambda, use its
    // constData().
    const QByteArray programm = programmname(dienst).toUtf8();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr,
                     "Keine Verbindung zum Sitzungsbus. %s stellt die Markttiefe auf dem "
                     "Sitzungsbus bereit, auf dem es läuft: ./run.sh %s nennt den Befehl mit "
                     "DBUS_SESSION_BUS_ADDRESS.\n",
                     programm.constData(), programm.constData());
        return 1;
    }
    marktiefe::Dbusnamen namen;
    QString fehler;
    if (!findeNamen(bus, dienst, namen, fehler)) {
        std::fprintf(stderr, "%s antwortet nicht: %s\n", programm.constData(),
                     fehler.toUtf8().constData());
        return 1;
    }
    QDBusInterface fabrik(namen.Dienst, namen.Pfad, namen.Fabrik, bus);
    // The server records the calling connection as the new object's owner, so the later calls must
    // go over the same `bus`; from another connection they would get AccessDenied.
    QDBusReply<QDBusObjectPath> pfad = fabrik.call(QStringLiteral("Erzeuge"));
    if (!pfad.isValid()) {
        std::fprintf(stderr, "%s antwortet nicht: %s\n", programm.constData(),
                     pfad.error().message().toUtf8().constData());
        return 1;
    }
    const QString objekt = pfad.value().path();
    Empfaenger empfaenger;
    // Connected before the first subscription, so that a book sent right after AddSymbol is not
    // missed.
    bus.connect(namen.Dienst, objekt, namen.Schnittstelle, QStringLiteral("NeueMarktTiefe"),
                &empfaenger, SLOT(ereignis(QDBusMessage)));
    QDBusInterface server(namen.Dienst, objekt, namen.Schnittstelle, bus);
    // The 0 leaves the server's interval as it is, since a new one is taken over from 1 upward. A
    // refused Connect shows below, where AddSymbol then answers false.
    server.call(QStringLiteral("Connect"), 0);
    std::vector<std::string> angenommen;
    for (const std::string& symbol : symbole) {
        QDBusReply<bool> ok = server.call(QStringLiteral("AddSymbol"), QString::fromLocal8Bit(symbol.c_str()));
        // An error reply and a plain false count alike; the other symbols go on.
        if (!ok.isValid() || !ok.value())
            std::fprintf(stderr, "Symbol nicht angenommen: %s\n", symbol.c_str());
        else
            angenommen.push_back(symbol);
    }
    if (angenommen.empty()) return 1;
    // An unknown title or one without depth never gets a book: say so instead
    // of waiting in silence.
    QTimer::singleShot(wartezeit * 1000, &app, [&] {
        // Runs inside app.exec(), while the locals of main captured by reference still exist. Both
        // sides are compared without blanks, so "3, 846959,0,0" finds the book of "3,846959,0,0".
        bool eines = false;
        for (const std::string& symbol : angenommen) {
            if (empfaenger.erhalten.count(ohneLeerzeichen(symbol))) {
                eines = true;
                continue;
            }
            std::fprintf(stderr,
                         "Kein Orderbuch für %s nach %d Sekunden: %s kennt den Titel nicht "
                         "oder erhält für ihn keine Markttiefe.\n",
                         symbol.c_str(), wartezeit, programm.constData());
        }
        // A book under a text that fits none of the accepted symbols still keeps the program
        // running, since the set is then not empty.
        if (!eines && empfaenger.erhalten.empty()) QCoreApplication::exit(1);
    });
    return app.exec();
}

#include "client.moc"
