// rec_vodidaz's market-depth server on a private bus (a dbus-daemon of the
// test's own), started through the start-up's entry: a host's object
// connects only while logged in, subscribes, and gets the changed book from
// its client's 250 ms timer; a second client's Deconnect leaves the first
// one's delivery running.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>

#include "recorder/marktiefe/dbusdienst.h"
#include "vodidaz/marktiefe/namen.h"
#include "vodidaz/marktiefe/server.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

class VodidazBusEmpfaenger : public QObject {
    Q_OBJECT
  public:
    std::vector<std::pair<QString, marktiefe::Tiefendaten>> ereignisse;
  public slots:
    void ereignis(const QDBusMessage& m) {
        marktiefe::Tiefendaten d;
        const auto a = m.arguments();
        // A signal without exactly two arguments, or whose second does not decode, is dropped
        // silently; a malformed delivery thus shows up as a timed-out wait.
        if (a.size() == 2 && marktiefe::LeseTiefendaten(a[1].value<QDBusArgument>(), d))
            ereignisse.emplace_back(a[0].toString(), d);
    }
};

// Server and test clients share this process and thread, so a helper that waits for an answer has
// to keep events running.
class VodidazBusTest : public VodidazTest {
  protected:
    void SetUp() override {
        // With --nofork the daemon stays the direct child that TearDown can terminate; its address
        // comes on standard output and is read below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        // A machine without dbus-daemon skips the test; TearDown still runs then.
        if (!daemon_.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon fehlt";
        QElapsedTimer t;
        t.start();
        while (!daemon_.canReadLine() && t.elapsed() < 5000) daemon_.waitForReadyRead(100);
        adresse_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(adresse_.isEmpty());
    }
    void TearDown() override {
        // The server stops while its bus still exists. The connections are then removed by name,
        // because connectToBus hands back an existing connection of the same name, and the next
        // test would get one to a dead daemon.
        M::StoppeMarkttiefenServer();
        for (const char* n : {"vodidaz_dienst", "vodidaz_a", "vodidaz_b"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(n));
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    template <class T>
    T rufe(QDBusConnection& c, const QString& pfad, const QString& schnittstelle,
           const QString& methode, const QList<QVariant>& args = {}) {
        auto m = QDBusMessage::createMethodCall(namen_.Dienst, pfad, schnittstelle, methode);
        m.setArguments(args);
        // Asynchronous on purpose: a blocking call would hold up the thread in which the server
        // has to answer.
        QDBusPendingReply<T> r = c.asyncCall(m);
        warteBis([&] { return r.isFinished(); });
        EXPECT_FALSE(r.isError()) << methode.toStdString() << ": " << r.error().message().toStdString();
        if constexpr (!std::is_void_v<T>) return r.value();
    }
    template <class F>
    bool warteBis(F&& bedingung, int ms = 5000) {
        // The condition is tested once more after the deadline, so the result tells whether it
        // holds now. A condition that is never true makes this a plain pause with events running.
        QElapsedTimer t;
        t.start();
        while (!bedingung() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return bedingung();
    }
    QString erzeuge(QDBusConnection& c) {
        return rufe<QDBusObjectPath>(c, namen_.Pfad, namen_.Fabrik, QStringLiteral("Erzeuge")).path();
    }
    // Stands in for a feed record: the price goes straight into the shared book, and HasChanged
    // marks it for the clients' next timer pass. Entry 9 is the best bid. A missing book fails the
    // test but ends only this helper.
    void aendere(const std::string& symbol, float kurs) {
        clLevelIITitel* b = M::Markttiefentitel.findeZeiger(symbol);
        ASSERT_NE(b, nullptr);
        b->SetKurs(9, kurs);
        b->HasChanged = true;
    }

    QProcess daemon_;
    QString adresse_;
    const marktiefe::Dbusnamen namen_ = VodidazDbusnamen();
};

TEST_F(VodidazBusTest, AnmeldungIntervallUndDeconnect) {
    M::Verbunden = false;
    // The server starts even while logged out; the login counts only when an object connects or
    // subscribes.
    ASSERT_TRUE(M::StarteMarkttiefenServer(
        QDBusConnection::connectToBus(adresse_, QStringLiteral("vodidaz_dienst"))));
    const QString s = namen_.Schnittstelle;
    QDBusConnection a = QDBusConnection::connectToBus(adresse_, QStringLiteral("vodidaz_a"));
    QDBusConnection b = QDBusConnection::connectToBus(adresse_, QStringLiteral("vodidaz_b"));
    const QString pa = erzeuge(a), pb = erzeuge(b);
    ASSERT_FALSE(pa.isEmpty());
    VodidazBusEmpfaenger ea, eb;
    // Bound to the object path, so ea hears A's object only; attached before Connect, so that no
    // early delivery is missed.
    ASSERT_TRUE(a.connect(namen_.Dienst, pa, s, QStringLiteral("NeueMarktTiefe"), &ea,
                          SLOT(ereignis(QDBusMessage))));
    ASSERT_TRUE(b.connect(namen_.Dienst, pb, s, QStringLiteral("NeueMarktTiefe"), &eb,
                          SLOT(ereignis(QDBusMessage))));

    // Not logged in: no connection, no subscription.
    EXPECT_FALSE(rufe<bool>(a, pa, s, QStringLiteral("Connect"), {0}));
    // This refused subscription must also send nothing: the check of kommandos further down
    // expects a single request, the one made after the login.
    EXPECT_FALSE(rufe<bool>(a, pa, s, QStringLiteral("AddSymbol"), {QStringLiteral("ABC@1@213")}));
    M::Verbunden = true;
    EXPECT_EQ(rufe<int>(a, pa, s, QStringLiteral("GetTimerIntervall")), 250);
    EXPECT_TRUE(rufe<bool>(a, pa, s, QStringLiteral("Connect"), {0}));
    EXPECT_TRUE(rufe<bool>(a, pa, s, QStringLiteral("AddSymbol"), {QStringLiteral("ABC@1@213")}));
    // The text's second part becomes /sec and its third /mkt: ABC@1@213 gives sec 1 and mkt 213.
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=ABC /mkt=213 /sec=1 /actreal /flt"});
    EXPECT_TRUE(rufe<bool>(b, pb, s, QStringLiteral("Connect"), {100}));
    EXPECT_TRUE(rufe<bool>(b, pb, s, QStringLiteral("AddSymbol"), {QStringLiteral("ABC@1@213")}));
    // B connected with 100 ms, yet A keeps 250: the interval belongs to the client, not to the
    // server.
    EXPECT_EQ(rufe<int>(a, pa, s, QStringLiteral("GetTimerIntervall")), 250);

    // The changed book reaches both clients, on their own timers.
    aendere("ABC@1@213", 10.5f);
    // Waits for both, since B's timer fires every 100 ms and A's every 250. Prices such as 10.5
    // and 10.75 are exact in binary, so float and double compare equal.
    ASSERT_TRUE(warteBis([&] { return !ea.ereignisse.empty() && !eb.ereignisse.empty(); }));
    EXPECT_EQ(ea.ereignisse[0].first, QStringLiteral("ABC@1@213"));
    EXPECT_EQ(ea.ereignisse[0].second.L2Kurse[9], 10.5);
    EXPECT_EQ(eb.ereignisse[0].second, ea.ereignisse[0].second);

    // B's Deconnect: B hears nothing more, A goes on.
    rufe<void>(b, pb, s, QStringLiteral("Deconnect"));
    EXPECT_FALSE(rufe<bool>(b, pb, s, QStringLiteral("ServerIsConnected")));
    // The book is shared and counted: B's Deconnect gives back B's reference only.
    EXPECT_TRUE(rufe<bool>(a, pa, s, QStringLiteral("SymbolExists"), {QStringLiteral("ABC@1@213")}));
    const std::size_t vorher = eb.ereignisse.size();
    // Emptied so that the wait below can end only with a delivery that comes after B has left.
    ea.ereignisse.clear();
    aendere("ABC@1@213", 10.75f);
    ASSERT_TRUE(warteBis([&] { return !ea.ereignisse.empty(); }));
    EXPECT_EQ(ea.ereignisse[0].second.L2Kurse[9], 10.75);
    // 300 ms is three of B's former periods, long enough for a timer still running to betray
    // itself.
    warteBis([] { return false; }, 300);
    EXPECT_EQ(eb.ereignisse.size(), vorher);

    // A's Deconnect: its subscriptions go, with no request to the feed.
    kommandos.clear();
    rufe<void>(a, pa, s, QStringLiteral("Deconnect"));
    EXPECT_FALSE(rufe<bool>(a, pa, s, QStringLiteral("SymbolExists"), {QStringLiteral("ABC@1@213")}));
    // A held the last reference, so the book itself is gone as well.
    EXPECT_TRUE(M::Markttiefentitel.leer());
    EXPECT_TRUE(kommandos.empty());
}

// The shell's reference client with this edition's bus name: it finds the
// factory, subscribes and prints the book.
TEST_F(VodidazBusTest, ReferenzclientMitDienstname) {
    M::Verbunden = true;
    ASSERT_TRUE(M::StarteMarkttiefenServer(
        QDBusConnection::connectToBus(adresse_, QStringLiteral("vodidaz_dienst"))));
    QProcess client;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // The client is a process of its own and finds the private bus through this variable; the rest
    // of the environment is passed on unchanged.
    umgebung.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), adresse_);
    client.setProcessEnvironment(umgebung);
    client.start(QStringLiteral(VQX_MARKTIEFE_CLIENT),
                 {QStringLiteral("--dienst"), QStringLiteral("vqx.rec_vodidaz"),
                  QStringLiteral("--wartezeit"), QStringLiteral("5"), QStringLiteral("ABC@1@213")});
    ASSERT_TRUE(client.waitForStarted(5000));
    QByteArray aus;
    // The client's calls are answered by this thread while it waits; the book appears once the
    // subscription has arrived.
    ASSERT_TRUE(warteBis([&] { return M::Markttiefentitel.findeZeiger("ABC@1@213") != nullptr; }));
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=ABC /mkt=213 /sec=1 /actreal /flt"});
    clLevelIITitel* b = M::Markttiefentitel.findeZeiger("ABC@1@213");
    b->LastBezahlt = 10.5f;
    b->LastBezahltVol = 300;
    b->HasChanged = true;
    warteBis([&] {
        // Each read takes what has come so far, so the pieces are gathered in aus. A timeout is
        // not checked here but fails the expectations below.
        aus += client.readAllStandardOutput();
        return aus.contains("Bezahlt");
    });
    client.kill();
    client.waitForFinished(3000);
    EXPECT_TRUE(aus.startsWith("ABC@1@213")) << aus.toStdString();
    // The client prints a decimal comma: price 10.5 and volume 300 become 10,5 (300).
    EXPECT_TRUE(aus.contains("Bezahlt 10,5 (300)")) << aus.toStdString();
}

}  // namespace
}  // namespace vqx::vodidaz::test

#include "dbus_test.moc"
