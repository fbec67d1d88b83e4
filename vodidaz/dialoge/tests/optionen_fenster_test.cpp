// The options dialog offscreen: what it shows, what "Abbrechen" and "OK"
// leave in memory and the store.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "formulare/tests/modalhilfe.h"
#include "platform/registry.h"
#include "vodidaz/dialoge/frmVodidazOptionen.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

// Gives each case a known server, port, login name and password in memory, and a test keyring in
// place of the real one. The cases then compare the three places a password can be in: memory
// (coded), the registry value PW2 and the keyring.
class VodidazOptionsdialog : public ::testing::Test {
  protected:
    VodidazOptionsdialog() {
        M::NeuerLauf();
        M::Programmordner = ordner.ordner();
        // The raw pointer is taken before the move, since setzeAblage receives the ownership. The
        // fixture only looks through it to read and prepare entries.
        auto k = std::make_unique<VodidazKeyring>();
        keyring = k.get();
        geheimnisse::setzeAblage(std::move(k));
        M::VergissKeyringHinweis();
        M::Serveradressen = {"10.0.0.1", "", ""};
        M::Port = 18247;
        M::LoginName = "kunde";
        M::GespeichertesPasswort = M::KodierePasswort("geheim");
    }
    ~VodidazOptionsdialog() override {
        geheimnisse::setzeAblage(nullptr);
        M::NeuerLauf();
    }
    // The default "<fehlt>" tells a missing value from an empty one; PW2 can be either, depending
    // on how the password was stored.
    static std::string key(const char* schluessel) {
        return registry::lese(M::AppName, "Vodidaz", schluessel, "<fehlt>");
    }
    // Runs the dialog; `schritt` acts on it while it is up.
    bool zeige(std::function<void(frmVodidazOptionen&)> schritt) {
        vqx::test::Wachhund wachhund;
        vqx::test::imDialog<frmVodidazOptionen>(std::move(schritt));
        return M::ZeigeBrokerOptionen();
    }

    vqx::test::TempOrdner ordner;
    vqx::test::Beantworter antworten;
    VodidazKeyring* keyring = nullptr;
};

TEST_F(VodidazOptionsdialog, ShowsMemoryMasksThePasswordAndCancelChangesNothing) {
    // The second round also expects "kunde" and 18247 in the boxes, so it would notice if the
    // edits of the first had reached memory.
    for (bool schliessfeld : {false, true}) {
        const bool ok = zeige([&](frmVodidazOptionen& d) {
            EXPECT_EQ(d.windowTitle(), "Vodidaz");
            EXPECT_EQ(d.txtIPAdresse[0]->text(), "10.0.0.1");
            EXPECT_EQ(d.txtPort->text(), "18247");
            EXPECT_EQ(d.txtLoginName->text(), "kunde");
            EXPECT_EQ(d.txtPasswort->text(), "geheim");
            EXPECT_EQ(d.txtPasswort->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(d.optPasswortSpeichern->isChecked());
            EXPECT_FALSE(d.btnTickKonverter->isVisible());
            d.txtLoginName->setText(QStringLiteral("anders"));
            d.txtPort->setText(QStringLiteral("1"));
            if (schliessfeld)
                d.close();  // the close box
            else
                d.Abbruch->click();
        });
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(M::LoginName, "kunde");
    EXPECT_EQ(M::Port, 18247);
    EXPECT_EQ(key("LoginName"), "<fehlt>");
    EXPECT_EQ(key("PW2"), "<fehlt>");
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(VodidazOptionsdialog, OkWithoutSpeichernRemovesTheStoredPasswordMemoryKeepsIt) {
    // Three different passwords keep the sources apart: "alt" is stored, "geheim" is in memory,
    // and "neu" is typed in below.
    registry::schreibe(M::AppName, "Vodidaz", "PW2", M::KodierePasswort("alt"));
    antworten.antworten = {meldung::ErgebnisJa};  // "... wirklich nicht gespeichert werden?"
    const bool ok = zeige([](frmVodidazOptionen& d) {
        EXPECT_TRUE(d.optPasswortSpeichern->isChecked());  // a password is kept
        d.optPasswortSpeichern->setChecked(false);
        // The blanks around the number must vanish: memory gets 18248 and the store "18248".
        d.txtPort->setText(QStringLiteral(" 18248 "));
        d.txtPasswort->setText(QStringLiteral("neu"));
        d.Okay->click();
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, M::optionstext::NichtSpeichern);
    EXPECT_EQ(M::Port, 18248);
    EXPECT_EQ(key("Port"), "18248");
    EXPECT_EQ(key("PW2"), "<fehlt>");
    EXPECT_EQ(M::DekodierePasswort(M::GespeichertesPasswort), "neu");
}

// "Speichern" shows whether a password is kept; OK without a change keeps
// it without the question, so the next start still logs in.
TEST_F(VodidazOptionsdialog, SpeichernShowsAKeptPasswordAndAnUnchangedOkKeepsIt) {
    // Where the password lies before the dialog opens, and whether the box must then be ticked.
    struct Fall {
        const char* name;
        bool imKeyring, inPw2, angehakt;
    };
    const Fall faelle[] = {
        {"nothing kept", false, false, false},
        {"in the keyring", true, false, true},
        {"coded in PW2, no keyring", false, true, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Both stores are emptied first, because the previous row may have left its password in
        // either of them.
        keyring->eintraege.clear();
        keyring->erreichbar = !f.inPw2;
        registry::loesche(M::AppName, "Vodidaz", "PW2");
        if (f.imKeyring) keyring->eintraege["rec_vodidaz/PW2"] = "geheim";
        if (f.inPw2) registry::schreibe(M::AppName, "Vodidaz", "PW2", M::KodierePasswort("geheim"));
        // Reset for each row, since LeseVerbindungswerte at the end of the previous one replaced
        // the password in memory, with an empty one after "nothing kept".
        M::GespeichertesPasswort = M::KodierePasswort("geheim");
        antworten.fragen.clear();
        antworten.antworten = {meldung::ErgebnisJa};  // only the question of the unkept one
        // Starts as the opposite of what is expected, so the comparison fails if the step inside
        // the dialog never ran.
        bool angehakt = !f.angehakt;
        EXPECT_TRUE(zeige([&](frmVodidazOptionen& d) {
            angehakt = d.optPasswortSpeichern->isChecked();
            d.Okay->click();
        }));
        EXPECT_EQ(angehakt, f.angehakt);
        // A ticked box passes OK silently; an unticked one brings up the single question answered
        // with Yes above.
        EXPECT_EQ(antworten.fragen.size(), f.angehakt ? 0u : 1u);
        // What the next start reads.
        M::LeseVerbindungswerte();
        EXPECT_EQ(M::DekodierePasswort(M::GespeichertesPasswort), f.angehakt ? "geheim" : "");
    }
}

TEST_F(VodidazOptionsdialog, RefusedPortKeepsTheDialogOpenWithTheTrimmedText) {
    const bool ok = zeige([](frmVodidazOptionen& d) {
        // 70000 lies above 65535, the highest TCP port. The refusal leaves the dialog up, so the
        // same step can correct the number and click OK a second time.
        d.txtPort->setText(QStringLiteral(" 70000 "));
        d.Okay->click();
        EXPECT_TRUE(d.Tag.isEmpty());
        EXPECT_EQ(d.txtPort->text(), "70000");
        d.txtPort->setText(QStringLiteral("18247"));
        d.optPasswortSpeichern->setChecked(true);
        d.Okay->click();
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, M::optionstext::Port);
    // With the keyring reachable the password goes there in plain form, and PW2 is left present
    // but empty, not "<fehlt>".
    EXPECT_EQ(keyring->eintraege["rec_vodidaz/PW2"], "geheim");
    EXPECT_EQ(key("PW2"), "");
}

// Calls ZeigeBrokerOptionen directly, without a step for the dialog: the coded password cannot be
// decoded, so the call must come back by itself with a message and false.
TEST_F(VodidazOptionsdialog, AStoredFormThatIsNoCodersIsAFailure) {
    M::GespeichertesPasswort = "kaputt";
    EXPECT_FALSE(M::ZeigeBrokerOptionen());
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Fehler aufgetreten: Typen unverträglich");
}

}  // namespace
}  // namespace vqx::vodidaz::test
