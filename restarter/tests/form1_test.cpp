// restarter's window driven tick by tick: the countdown, "/k", "Abbrechen",
// a missing program, the program that asked with the profile elsewhere, and
// the wait for the old instance's lock.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/einzelinstanz.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "restarter/Form1.h"

using namespace vqx;

namespace {

// One recorded call of Starte, kept so that the tests can compare path, arguments and working
// folder without a process being started.
struct Start {
    QString pfad;
    QStringList argumente;
    QString ordner;
};

class Form1Test : public ::testing::Test {
protected:
    std::unique_ptr<Form1> neu(const std::string& zeile) {
        auto f = std::make_unique<Form1>(zeile, tmp_.ordner());
        f->Timer1->stop();  // the test is the clock
        // Captures the fixture, which outlives the forms because they are locals of the test
        // bodies. Returning true keeps the message for a failed start out of the way.
        f->Starte = [this](const QString& p, const QStringList& a, const QString& o) {
            starts_.push_back({p, a, o});
            return true;
        };
        return f;
    }
    // The form checks only that the file exists before it calls Starte, so a stub that is never
    // run is enough.
    void legeProgrammAn() { std::ofstream(tmp_ / "rec_taipan") << "#!/bin/sh\n"; }

    test::TempOrdner tmp_;
    test::Beantworter antworten_;
    std::vector<Start> starts_;
};

TEST_F(Form1Test, CountsDownThenStartsWithAutoNeustart) {
    legeProgrammAn();
    // Covers no switch, a lower-case one and one between other arguments. "/K" is expected in
    // capitals and ahead of "/AutoNeustart" in each case that has it.
    struct Fall {
        const char* zeile;
        QStringList argumente;
    } faelle[] = {{"", {"/AutoNeustart"}}, {"/k", {"/K", "/AutoNeustart"}}, {"x /K y", {"/K", "/AutoNeustart"}}};
    for (const auto& fall : faelle) {
        starts_.clear();
        auto f = neu(fall.zeile);
        // Four ticks bring the label from 4 down to 1 with nothing started; the fifth, after the
        // loop, must start the program at once.
        for (int i = 4; i >= 1; --i) {
            f->Timer1_Timer();
            EXPECT_EQ(f->Label1->text(), QStringLiteral("VQX für DIVO Neustart in %1 Sekunden").arg(i));
        }
        EXPECT_TRUE(starts_.empty());
        f->Timer1_Timer();
        ASSERT_EQ(starts_.size(), 1u) << fall.zeile;
        EXPECT_EQ(starts_[0].pfad.toStdString(), tmp_ / "rec_taipan");
        EXPECT_EQ(starts_[0].argumente, fall.argumente);
        EXPECT_EQ(starts_[0].ordner.toStdString(), tmp_.ordner());
        EXPECT_TRUE(f->Beendet());
    }
    EXPECT_TRUE(antworten_.fragen.empty());
}

TEST_F(Form1Test, CancelStartsNothing) {
    legeProgrammAn();
    auto f = neu("");
    f->Timer1_Timer();
    f->Command1_Click();
    // Ten direct calls would be more than enough for the countdown. They bypass the stopped timer,
    // so only the form's own end flag can hold the start back.
    for (int i = 0; i < 10; ++i) f->Timer1_Timer();
    EXPECT_TRUE(starts_.empty());
    EXPECT_TRUE(f->Beendet());
}

// No program file is created here, so the fifth tick must report the full path once, call no start
// and still end the form.
TEST_F(Form1Test, MissingProgramIsReported) {
    auto f = neu("");
    for (int i = 0; i < 5; ++i) f->Timer1_Timer();
    EXPECT_TRUE(starts_.empty());
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, "'rec_taipan' konnte unter " + (tmp_ / "rec_taipan") + " nicht lokalisiert werden.");
    EXPECT_TRUE(antworten_.fragen[0].system);
    EXPECT_TRUE(f->Beendet());
}

// The profile elsewhere (VQX_PROGRAM_DIR): the program folder holds no
// program, and rec_taipan hands over its own path.
TEST_F(Form1Test, StartsTheProgramThatAskedWhenTheProfileLiesElsewhere) {
    std::filesystem::create_directory(tmp_ / "bin");
    const std::string programm = tmp_ / "bin/rec_taipan";
    std::ofstream(programm) << "#!/bin/sh\n";
    // Removes the variable again even when an ASSERT leaves the test early, since it would
    // otherwise change the path in later tests of the same process. It must be set before neu(),
    // because the constructor reads it.
    struct Umgebung {
        explicit Umgebung(const std::string& p) { ::setenv("VQX_NEUSTART_PROGRAMM", p.c_str(), 1); }
        ~Umgebung() { ::unsetenv("VQX_NEUSTART_PROGRAMM"); }
    } umgebung(programm);
    auto f = neu("/K");
    for (int i = 0; i < 5; ++i) f->Timer1_Timer();
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].pfad.toStdString(), programm);
    EXPECT_EQ(starts_[0].argumente, (QStringList{"/K", "/AutoNeustart"}));
    // It runs in the profile's folder, as it did before the restart.
    EXPECT_EQ(starts_[0].ordner.toStdString(), tmp_.ordner());
    EXPECT_TRUE(antworten_.fragen.empty());
}

// First a real lock is held and released, then a lock check that always says yes brings out the
// upper limit of the wait.
TEST_F(Form1Test, HeldLockDelaysTheStart) {
    legeProgrammAn();
    auto alt = std::make_unique<Einzelinstanz>(Form1::Programm, tmp_.ordner());
    ASSERT_TRUE(alt->erworben());
    auto f = neu("");
    f->AlteInstanzLaeuft = [&] { return Einzelinstanz::laeuft(Form1::Programm, tmp_.ordner()); };
    // Five ticks use up the countdown, and the fifth already meets the lock; with the three after
    // it, four ticks are spent waiting.
    for (int i = 0; i < 8; ++i) f->Timer1_Timer();
    EXPECT_TRUE(starts_.empty());
    EXPECT_FALSE(f->Beendet());
    alt.reset();  // the old instance has ended
    f->Timer1_Timer();
    EXPECT_EQ(starts_.size(), 1u);

    // A lock that is never freed: started anyway after two minutes.
    starts_.clear();
    auto g = neu("");
    g->AlteInstanzLaeuft = [] { return true; };
    // Four countdown ticks and 120 waiting ones make 124, the last of which must still start
    // nothing.
    for (int i = 0; i < 4 + Form1::WarteSekundenHoechstens; ++i) g->Timer1_Timer();
    EXPECT_TRUE(starts_.empty());
    g->Timer1_Timer();
    // The tick before this one starts the program; this extra one shows that a finished form does
    // not start it twice.
    g->Timer1_Timer();
    EXPECT_EQ(starts_.size(), 1u);
}

}  // namespace
