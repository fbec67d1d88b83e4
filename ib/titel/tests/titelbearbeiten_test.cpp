// The title edit: its checks, the take-over with the header rewrite, and the
// restore when the take-over fails.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <map>

#include "ib/titel/frmTitelBearbeiten.h"
#include "ib/titel/tests/titelhilfe.h"

using namespace vqx;
using namespace vqx::titel;

namespace {

using Titelbearbeitung = test::TitelTest;

// A file that cannot be opened for writing: no permissions, and for root,
// whom permissions do not stop, the immutable attribute as well.
class Gesperrt {
  public:
    explicit Gesperrt(std::string pfad) : pfad_(std::move(pfad)) {
        ok_ = ::chmod(pfad_.c_str(), 0) == 0;
        if (ok_ && ::geteuid() == 0) ok_ = setzeUnveraenderlich(true);
    }
    ~Gesperrt() { loese(); }
    bool ok() const { return ok_; }
    void loese() {
        if (::geteuid() == 0) setzeUnveraenderlich(false);
        ::chmod(pfad_.c_str(), 0644);
    }

  private:
    bool setzeUnveraenderlich(bool an) {
        const int fd = ::open(pfad_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = an ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::string pfad_;
    bool ok_ = false;
};

TEST_F(Titelbearbeitung, TimeCorrectionAndStrikeChecks) {
    struct Fall {
        std::string zeitkorrektur, basispreis, meldung;
    };
    const std::string bereich = "Geben Sie für die Zeitkorrektur bitte einen Wert zwischen -32000 und 32000 an.";
    const std::vector<Fall> faelle = {
        {"32000", "", ""},
        {"-32000", "12,5", ""},
        {"32000,5", "", bereich},
        {"-32001", "", bereich},
        {"zehn", "", "Geben Sie für die Zeitkorrektur bitte einen gültigen Wert an."},
        {"5", "12x", "Der angegebene Basispreis ist nicht korrekt."},
    };
    for (const auto& f : faelle) {
        Titelaenderung a;
        a.zeitkorrektur = f.zeitkorrektur;
        a.basispreis = f.basispreis;
        EXPECT_EQ(PruefeTitelaenderung(a), f.meldung) << f.zeitkorrektur << " " << f.basispreis;
    }
    EXPECT_EQ(TageInSekunden(SekundenInTage(5)), 5);
    EXPECT_EQ(TageInSekunden(SekundenInTage(-32000)), -32000);
}

TEST_F(Titelbearbeitung, ConfirmingWithoutChangeTakesNothingOver) {
    auto t = neu("AAPL", "Aktien");
    t->BackfillPrioritaet = 0;
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<frmTitelBearbeiten*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->HasChanged);
        EXPECT_EQ(d->BackfillPrioInfo->text(), "(Normal)");
        d->Okay_Click();
    });
    EXPECT_FALSE(IBModul::BearbeiteTitel(bestand, t->id, nullptr));
    EXPECT_TRUE(aufrufe.empty() || nur("cancelMktData").empty());
    EXPECT_FALSE(std::filesystem::exists(IBModul::TitellistenPfad()));
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Titelbearbeitung, ChangedContractRewritesOnlyTheContractBytesAndResubscribes) {
    auto t = neu("AAPL", "Aktien", true, true);
    t->ZeitKorrektur = SekundenInTage(5);
    std::map<std::int32_t, std::string> vorher;
    for (std::int32_t k : {1, 2, 3, 5}) vorher[k] = tickdatei(*t, k, 3);
    const std::string tiefe = tickdatei(*t, IBModul::kursart::AskTiefe(1), 2);
    const std::string pfad = datei(*t, 1);

    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<frmTitelBearbeiten*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->txtZeitkorrektur->text(), "5");
        d->txtSymbol->setText("AAPL2");
        d->txtMonat->setText("6");
        d->txtJahr->setText("2027");
        d->BackFillPrioSchieber->setValue(3);
        d->Okay_Click();
    });
    antworten.antworten = {meldung::ErgebnisOK};
    ASSERT_TRUE(IBModul::BearbeiteTitel(bestand, t->id, nullptr));
    EXPECT_EQ(t->Symbol, "AAPL2");
    EXPECT_EQ(t->Laufzeit, "202706");
    EXPECT_EQ(t->BackfillPrioritaet, 3);
    EXPECT_TRUE(t->Aktiv());
    EXPECT_TRUE(t->BidAsk);
    EXPECT_EQ(datei(*t, 1), pfad);  // the same files
    ASSERT_EQ(nur("cancelMktData").size(), 1u);
    ASSERT_EQ(nur("reqMktData").size(), 1u);
    EXPECT_GT(nur("reqMktData")[0].zeit, nur("cancelMktData")[0].zeit - 1e-9);

    for (std::int32_t k : {1, 2, 3, 5}) {
        SCOPED_TRACE(k);
        const std::string jetzt = inhalt(datei(*t, k));
        ASSERT_EQ(jetzt.size(), vorher[k].size());
        EXPECT_EQ(jetzt.substr(0, 556), vorher[k].substr(0, 556));
        EXPECT_EQ(jetzt.substr(666), vorher[k].substr(666));
        EXPECT_EQ(jetzt.substr(556, 10), "IB        ");
        EXPECT_EQ(jetzt.substr(566, 19), "AAPL2;STK;202706;0;");
    }
    EXPECT_EQ(inhalt(datei(*t, IBModul::kursart::AskTiefe(1))), tiefe);
    EXPECT_TRUE(std::filesystem::exists(IBModul::TitellistenPfad()));
}

TEST_F(Titelbearbeitung, FailedTakeOverRestoresTheTitleAndItsRecording) {
    auto t = neu("ES", "Futures", true, true);
    t->Typ = "FUT";
    t->Laufzeit = "202703";
    IBModul::ErmittleDateiname(*t, IBModul::kursart::Basisname);
    const Wert vorher = t->WriteAllPara();
    Titelaenderung a;
    a.symbol = "NQ";
    a.boerse = "GLOBEX";
    a.typ = "FUT";
    a.basispreis = "abc";  // no number: the take-over fails on it
    EXPECT_THROW(UebernimmTitelaenderung(bestand, t->id, a), Laufzeitfehler);
    EXPECT_EQ(t->WriteAllPara(), vorher);
    EXPECT_TRUE(t->Aktiv());
    // Switched off and on again, and nothing saved.
    EXPECT_EQ(nur("cancelMktData").size(), 1u);
    EXPECT_EQ(nur("reqMktData").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(IBModul::TitellistenPfad()));
}

TEST_F(Titelbearbeitung, AFileThatCannotBeRewrittenLeavesEveryHeaderAsItWas) {
    auto t = neu("AAPL", "Aktien", true, true);
    std::map<std::int32_t, std::string> vorher;
    for (std::int32_t k : {1, 2, 3, 5}) vorher[k] = tickdatei(*t, k, 3);
    const Wert titelVorher = t->WriteAllPara();
    Gesperrt gesperrt(datei(*t, IBModul::kursart::Geld));  // the "-BID" file
    if (!gesperrt.ok()) GTEST_SKIP() << "the file system keeps no immutable attribute";

    Titelaenderung a;
    a.symbol = "AAPL2";
    a.boerse = "SMART";
    a.typ = "STK";
    a.waehrung = "USD";
    EXPECT_THROW(UebernimmTitelaenderung(bestand, t->id, a), Laufzeitfehler);
    gesperrt.loese();
    // Trade and ask were rewritten before the bid file failed: back to the old contract.
    for (std::int32_t k : {1, 2, 3, 5}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(inhalt(datei(*t, k)), vorher[k]);
    }
    EXPECT_EQ(t->WriteAllPara(), titelVorher);
    EXPECT_TRUE(t->Aktiv());
    EXPECT_FALSE(std::filesystem::exists(IBModul::TitellistenPfad()));
}

}  // namespace
