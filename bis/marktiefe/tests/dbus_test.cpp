// The market-depth server on a private bus (a dbus-daemon of the test's
// own): a client creates an object, connects and subscribes; the subscription
// reaches the simulated server, the books' events arrive as sent, equal to
// GetData at that moment; a client that leaves releases its objects. Two
// clients: neither reaches the other's objects, one leaving leaves the
// other's books, and the objects a client may make are bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "bis/empfangstimer.h"
#include "bis/marktiefe/bisbuecher.h"
#include "recorder/marktiefe/dbusdienst.h"
#include "bis/marktiefe/namen.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;

class Empfaenger : public QObject {
    Q_OBJECT
  public:
    std::vector<std::pair<QString, marktiefe::Tiefendaten>> ereignisse;
    int falsch = 0;
  public slots:
    void ereignis(const QDBusMessage& m) {
        marktiefe::Tiefendaten d;
        const auto a = m.arguments();
        if (a.size() == 2 && m.signature() == QLatin1String("s(dadadiddidididdddd)") &&
            marktiefe::LeseTiefendaten(a[1].value<QDBusArgument>(), d))
            ereignisse.emplace_back(a[0].toString(), d);
        else
            ++falsch;
    }
};

class DbusTest : public test::BisUmgebung {
  protected:
    void SetUp() override {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon fehlt";
        QElapsedTimer t;
        t.start();
        while (!daemon_.canReadLine() && t.elapsed() < 5000) daemon_.waitForReadyRead(100);
        adresse_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(adresse_.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("dienst"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client2"));
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    template <class T>
    T rufe(QDBusConnection& c, const QString& pfad, const QString& schnittstelle,
           const QString& methode, const QList<QVariant>& args = {}) {
        auto m = QDBusMessage::createMethodCall(QStringLiteral("vqx.rec_bis"), pfad, schnittstelle,
                                                methode);
        m.setArguments(args);
        QDBusPendingReply<T> r = c.asyncCall(m);
        QElapsedTimer t;
        t.start();
        while (!r.isFinished() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(r.isError()) << methode.toStdString() << ": "
                                  << r.error().message().toStdString();
        if constexpr (!std::is_void_v<T>) return r.value();
    }
    // The error a call ends with (none: a valid error object with no type).
    QDBusError fehler(QDBusConnection& c, const QString& pfad, const QString& schnittstelle,
                      const QString& methode, const QList<QVariant>& args = {}) {
        auto m = QDBusMessage::createMethodCall(QStringLiteral("vqx.rec_bis"), pfad, schnittstelle,
                                                methode);
        m.setArguments(args);
        QDBusPendingCall r = c.asyncCall(m);
        QElapsedTimer t;
        t.start();
        while (!r.isFinished() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return r.error();
    }
    template <class F>
    void warteBis(F&& bedingung, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!bedingung() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QProcess daemon_;
    QString adresse_;
};

TEST_F(DbusTest, ObjektAbonnementEreignisseUndClientWeg) {
    auto sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 3.0});
    Transport = sim;
    for (std::int16_t s : {0, 2, 26}) ASSERT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));

    BisBuecher buecher;
    marktiefe::Modul modul(buecher);
    const auto namen = BisDbusnamen();
    marktiefe::Dbusdienst dienst(modul, namen,
                                 QDBusConnection::connectToBus(adresse_, QStringLiteral("dienst")));
    ASSERT_TRUE(dienst.Starte());
    // What goes out, checked against the book at that moment.
    std::vector<marktiefe::Tiefendaten> gesendet;
    auto senden = modul.NeueMarktTiefe;
    modul.NeueMarktTiefe = [&](marktiefe::Server& s, const std::string& sym,
                               const marktiefe::Tiefendaten& d) {
        auto buch = Level2Sammlung.finde(BildeTitelschluessel(846959, 3, 0, 0));
        ASSERT_TRUE(buch);
        EXPECT_EQ(d, AlsTiefendaten(buch->GetData()));
        gesendet.push_back(d);
        senden(s, sym, d);
    };

    QDBusConnection client = QDBusConnection::connectToBus(adresse_, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());
    const QString pfad =
        rufe<QDBusObjectPath>(client, namen.Pfad, namen.Fabrik, QStringLiteral("Erzeuge")).path();
    ASSERT_FALSE(pfad.isEmpty());
    EXPECT_EQ(dienst.Objekte(), 1u);
    Empfaenger empfaenger;
    ASSERT_TRUE(client.connect(QStringLiteral("vqx.rec_bis"), pfad, namen.Schnittstelle,
                               QStringLiteral("NeueMarktTiefe"), &empfaenger,
                               SLOT(ereignis(QDBusMessage))));
    EXPECT_FALSE(rufe<bool>(client, pfad, namen.Schnittstelle, QStringLiteral("AddSymbol"),
                            {QStringLiteral("3,846959,0,0")}));
    EXPECT_TRUE(rufe<bool>(client, pfad, namen.Schnittstelle, QStringLiteral("Connect"), {0}));
    EXPECT_EQ(rufe<int>(client, pfad, namen.Schnittstelle, QStringLiteral("GetTimerIntervall")), 0);
    EXPECT_TRUE(rufe<bool>(client, pfad, namen.Schnittstelle, QStringLiteral("AddSymbol"),
                           {QStringLiteral("3,846959,0,0")}));
    EXPECT_TRUE(rufe<bool>(client, pfad, namen.Schnittstelle, QStringLiteral("SymbolExists"),
                           {QStringLiteral("3,846959,0,0")}));

    // The receive timer on the settable clock; the server's timer on the real one.
    Empfangstimer timer;
    timer.vorEmpfang = [&] { sim->Verarbeite(); };
    timer.Starte();
    QElapsedTimer t;
    t.start();
    while ((gesendet.size() < 5 || empfaenger.ereignisse.size() < gesendet.size()) &&
           t.elapsed() < 20000) {
        uhr_.vorstellen(std::chrono::milliseconds(200));
        timer.Lauf();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    timer.Stoppe();
    // The subscription reached the server: the venue line and its depth fields.
    bool basis = false;
    int tiefe = 0;
    for (const auto& [feld, symbol, k1, k2] : sim->abos()) {
        if (symbol != 846959) continue;
        if (feld == 3)
            basis = true;
        else
            ++tiefe;
    }
    EXPECT_TRUE(basis);
    EXPECT_GT(tiefe, 0);
    ASSERT_GE(gesendet.size(), 5u);
    ASSERT_EQ(empfaenger.ereignisse.size(), gesendet.size());
    EXPECT_EQ(empfaenger.falsch, 0);
    for (std::size_t i = 0; i < gesendet.size(); ++i) {
        EXPECT_EQ(empfaenger.ereignisse[i].first, QStringLiteral("3,846959,0,0"));
        EXPECT_EQ(empfaenger.ereignisse[i].second, gesendet[i]) << i;
    }
    EXPECT_GT(gesendet.back().L2Kurse[9], 0);

    // The client leaves: its object ends, the books go with its Deconnect.
    client = QDBusConnection(QStringLiteral("weg"));  // the last reference: the socket closes
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    t.restart();
    while (dienst.Objekte() > 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(dienst.Objekte(), 0u);
    EXPECT_TRUE(Level2Sammlung.leer());
    EXPECT_EQ(modul.Registriert(), nullptr);
}

TEST_F(DbusTest, ZweiClientsFremdeObjekteUndGrenzen) {
    BisBuecher buecher;
    marktiefe::Modul modul(buecher, {2, 500, 255});
    std::vector<std::string> zeilen;
    modul.Statusmeldung = [&](const std::string& z) { zeilen.push_back(z); };
    const auto namen = BisDbusnamen();
    marktiefe::Dbusdienst dienst(modul, namen,
                                 QDBusConnection::connectToBus(adresse_, QStringLiteral("dienst")));
    ASSERT_TRUE(dienst.Starte());
    const QString s = namen.Schnittstelle;

    QDBusConnection a = QDBusConnection::connectToBus(adresse_, QStringLiteral("client"));
    QDBusConnection b = QDBusConnection::connectToBus(adresse_, QStringLiteral("client2"));
    auto erzeuge = [&](QDBusConnection& c) {
        return rufe<QDBusObjectPath>(c, namen.Pfad, namen.Fabrik, QStringLiteral("Erzeuge")).path();
    };
    const QString pa = erzeuge(a), pb = erzeuge(b);
    for (auto [c, p, symbol] : {std::tuple{&a, pa, QStringLiteral("3,846959,0,0")},
                                std::tuple{&b, pb, QStringLiteral("1,965264,0,0")}}) {
        EXPECT_TRUE(rufe<bool>(*c, p, s, QStringLiteral("Connect"), {100}));
        EXPECT_TRUE(rufe<bool>(*c, p, s, QStringLiteral("AddSymbol"), {symbol}));
    }

    // B reaches none of A's methods; A's object and books stay.
    for (const char* methode : {"Deconnect", "Freigeben", "Updaten", "ServerIsConnected"})
        EXPECT_EQ(fehler(b, pa, s, QString::fromLatin1(methode)).type(), QDBusError::AccessDenied)
            << methode;
    EXPECT_EQ(fehler(b, pa, s, QStringLiteral("RemoveSymbol"), {QStringLiteral("3,846959,0,0")})
                  .type(),
              QDBusError::AccessDenied);
    QCoreApplication::processEvents();
    EXPECT_EQ(dienst.Objekte(), 2u);
    EXPECT_TRUE(rufe<bool>(a, pa, s, QStringLiteral("ServerIsConnected")));
    EXPECT_TRUE(Level2Sammlung.finde(BildeTitelschluessel(846959, 3, 0, 0)));

    // Two objects per client: the third is refused, once said in the log.
    EXPECT_FALSE(erzeuge(b).isEmpty());
    EXPECT_EQ(fehler(b, namen.Pfad, namen.Fabrik, QStringLiteral("Erzeuge")).type(),
              QDBusError::LimitsExceeded);
    EXPECT_EQ(dienst.Objekte(), 3u);
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_NE(zeilen[0].find("hat schon 2 Objekte"), std::string::npos);

    // B leaves: only its objects and books go; A stays registered and connected.
    b = QDBusConnection(QStringLiteral("weg"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client2"));
    warteBis([&] { return dienst.Objekte() == 1; });
    EXPECT_EQ(dienst.Objekte(), 1u);
    EXPECT_TRUE(Level2Sammlung.finde(BildeTitelschluessel(846959, 3, 0, 0)));
    EXPECT_FALSE(Level2Sammlung.finde(BildeTitelschluessel(965264, 1, 0, 0)));
    EXPECT_TRUE(rufe<bool>(a, pa, s, QStringLiteral("ServerIsConnected")));
    ASSERT_NE(modul.Registriert(), nullptr);
    EXPECT_TRUE(modul.Registriert()->ServerIsConnected());
}

// Two hosts, each listening on its own object's path and on the other's: a
// host hears of its own books only, under its own texts (one book is
// shared under two texts), though the other host connected last.
TEST_F(DbusTest, JederClientHoertNurSeineBuecher) {
    BisBuecher buecher;
    marktiefe::Modul modul(buecher);
    const auto namen = BisDbusnamen();
    marktiefe::Dbusdienst dienst(modul, namen,
                                 QDBusConnection::connectToBus(adresse_, QStringLiteral("dienst")));
    ASSERT_TRUE(dienst.Starte());
    const QString s = namen.Schnittstelle;
    QDBusConnection a = QDBusConnection::connectToBus(adresse_, QStringLiteral("client"));
    QDBusConnection b = QDBusConnection::connectToBus(adresse_, QStringLiteral("client2"));
    auto erzeuge = [&](QDBusConnection& c) {
        return rufe<QDBusObjectPath>(c, namen.Pfad, namen.Fabrik, QStringLiteral("Erzeuge")).path();
    };
    const QString pa = erzeuge(a), pb = erzeuge(b);
    Empfaenger ea, eb;
    for (auto [c, e] : {std::pair{&a, &ea}, std::pair{&b, &eb}})
        for (const QString& p : {pa, pb})
            ASSERT_TRUE(c->connect(QStringLiteral("vqx.rec_bis"), p, s,
                                   QStringLiteral("NeueMarktTiefe"), e,
                                   SLOT(ereignis(QDBusMessage))));
    const QStringList vonA = {QStringLiteral("3,846959,0,0"), QStringLiteral("3,716460,0,0")};
    const QStringList vonB = {QStringLiteral("03,846959,0,0"), QStringLiteral("1,965264,0,0")};
    for (auto [c, p, symbole] : {std::tuple{&a, pa, vonA}, std::tuple{&b, pb, vonB}}) {
        EXPECT_TRUE(rufe<bool>(*c, p, s, QStringLiteral("Connect"), {10}));
        for (const QString& symbol : symbole)
            EXPECT_TRUE(rufe<bool>(*c, p, s, QStringLiteral("AddSymbol"), {symbol}));
    }
    ASSERT_EQ(Level2Sammlung.Count(), 3);
    for (const auto& buch : Level2Sammlung.reihe()) buch->HasChanged = true;

    auto symbole = [](const Empfaenger& e) {
        QStringList r;
        for (const auto& [symbol, daten] : e.ereignisse) r << symbol;
        return r;
    };
    warteBis([&] { return ea.ereignisse.size() >= 2 && eb.ereignisse.size() >= 2; });
    warteBis([] { return false; }, 100);  // what else might still come
    EXPECT_EQ(symbole(ea), vonA);
    EXPECT_EQ(symbole(eb), vonB);
    EXPECT_EQ(ea.falsch + eb.falsch, 0);
}

// A host that leaves while its call to make an object still waits in the
// service's queue has left before the service could watch for it: its
// object goes all the same, once the bus has said that the host is gone.
TEST_F(DbusTest, ClientWegBevorSeinObjektBestehtGibtEsFrei) {
    BisBuecher buecher;
    marktiefe::Modul modul(buecher);
    const auto namen = BisDbusnamen();
    marktiefe::Dbusdienst dienst(modul, namen,
                                 QDBusConnection::connectToBus(adresse_, QStringLiteral("dienst")));
    ASSERT_TRUE(dienst.Starte());
    // Asked without running events, so the service takes no call meanwhile.
    auto daBlockierend = [](QDBusConnection& c, const QString& name) {
        auto m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        m << name;
        const QDBusMessage r = c.call(m, QDBus::Block, 5000);
        return r.type() == QDBusMessage::ReplyMessage && r.arguments().value(0).toBool();
    };
    QDBusConnection zeuge = QDBusConnection::connectToBus(adresse_, QStringLiteral("client2"));
    QString name;
    {
        QDBusConnection c = QDBusConnection::connectToBus(adresse_, QStringLiteral("client"));
        name = c.baseService();
        ASSERT_TRUE(c.send(QDBusMessage::createMethodCall(QStringLiteral("vqx.rec_bis"), namen.Pfad,
                                                          namen.Fabrik, QStringLiteral("Erzeuge"))));
        // The bus answers this after it has passed the call on.
        ASSERT_TRUE(daBlockierend(c, name));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QElapsedTimer t;
    t.start();
    while (daBlockierend(zeuge, name) && t.elapsed() < 5000) QThread::msleep(5);
    ASSERT_FALSE(daBlockierend(zeuge, name));

    // Now the service takes the call; another host's call comes after it.
    EXPECT_EQ(rufe<QDBusObjectPath>(zeuge, namen.Pfad, namen.Fabrik, QStringLiteral("Erzeuge")).path(),
              namen.Pfad + "/2");
    warteBis([&] { return dienst.Objekte() == 1; });
    EXPECT_EQ(dienst.Objekte(), 1u);
    EXPECT_EQ(modul.Objekte(name.toStdString()), 0);
}

}  // namespace
}  // namespace vqx::bis

#include "dbus_test.moc"
