// rec_bis's settings: the stored form of the password, the checks of "OK",
// what a confirmed or cancelled dialog leaves in the store, and where the
// password goes with and without a keyring.
#include "bis/dialoge/einstellungen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <memory>
#include <string>

#include "bis/dialoge/frmVQXEinstellungen.h"
#include "bis/modul.h"
#include "core/statusprotokoll.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/geheimnisse.h"
#include "platform/registry.h"
#include "platform/testgeheimnisse.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/text.h"

namespace vqx::bis::Hauptmodul {
namespace {

namespace M = BIS_VQXModul;

using Keyring = test::Testkeyring;

// Stands in for the window's status list and keeps just the text of each line, so a test can count
// the messages and compare them.
struct Zeilen : StatusListe {
    std::vector<std::string> texte;
    int Zeilenzahl() const override { return static_cast<int>(texte.size()); }
    void EntferneErsteZeile() override { texte.erase(texte.begin()); }
    void FuegeZeileAn(const std::string&, const std::string& text, bool) override {
        texte.push_back(text);
    }
};

// Gives each test a fresh run of the module, empty back-fill values and a keyring of its own. A
// test switches the keyring off through keyring_->erreichbar.
class Einstellungen : public ::testing::Test {
  protected:
    Einstellungen() {
        M::NeuerLauf();
        Backfillzugang = {};
        // The notice about the missing keyring comes once per run, and all tests share one
        // process. Without this reset a test could miss the line because an earlier one had
        // already caused it.
        VergissKeyringHinweis();
        auto k = std::make_unique<Keyring>();
        // The raw pointer is taken before ownership moves away in the next line; afterwards `k` is
        // null. It is the tests' way to look into the keyring.
        keyring_ = k.get();
        geheimnisse::setzeAblage(std::move(k));
        M::Protokoll().setzeListe(&zeilen_);
    }
    ~Einstellungen() override {
        // The protocol holds a plain pointer to zeilen_, so it is detached here. Members are
        // destroyed after this body, which means the list still exists at this point.
        M::Protokoll().setzeListe(nullptr);
        geheimnisse::setzeAblage(nullptr);
        M::NeuerLauf();
    }
    // The default "<fehlt>" tells a missing key from one that holds an empty text. A test that
    // expects "" therefore also shows that the key was written.
    static std::string key(const char* sektion, const char* schluessel) {
        return registry::lese(M::AppName, sektion, schluessel, "<fehlt>");
    }
    std::string registryDatei() { return registry::ordner() + M::AppName + ".ini"; }

    test::TempOrdner ordner_;
    test::Beantworter antworten_;
    Keyring* keyring_ = nullptr;
    Zeilen zeilen_;
};

TEST(Passwortform, EveryAnsiCodeRoundTripsInEightDigits) {
    std::string alle;
    for (int c = 0; c < 256; ++c) {
        // Built with an explicit length, so code 0 also makes a string of one character instead of
        // an empty one.
        const std::string zeichen = ausAnsi(std::string(1, static_cast<char>(c)));
        const std::string form = KodierePasswort(zeichen);
        ASSERT_EQ(form.size(), 8u) << c;
        EXPECT_EQ(form.find_first_not_of("0123456789"), std::string::npos) << c;
        EXPECT_EQ(DekodierePasswort(form), zeichen) << c;
        alle += zeichen;
    }
    // 256 characters at eight digits each give 2048 digits, with no separator between the groups.
    EXPECT_EQ(KodierePasswort(alle).size(), 8u * 256);
    EXPECT_EQ(DekodierePasswort(KodierePasswort(alle)), alle);
    // Coding the same text twice gives the same digits. Other tests depend on this when they
    // compare a stored key with a newly coded password. The text also has characters of several
    // UTF-8 bytes, which must count as one character each.
    EXPECT_EQ(KodierePasswort("Grüße €"), KodierePasswort("Grüße €"));
    EXPECT_EQ(DekodierePasswort(KodierePasswort("Grüße €")), "Grüße €");
    EXPECT_EQ(KodierePasswort(""), "");
    EXPECT_EQ(DekodierePasswort(""), "");
}

TEST(Passwortform, TextsTheCoderDidNotWriteGiveNoPassword) {
    const std::string a = KodierePasswort("a");
    // The cases are a letter in a full group, a valid group followed by letters, two groups of
    // digits that match no code, and a sign in place of the last digit. The second one shows that
    // a good beginning is not returned on its own.
    for (const std::string& fremd : {std::string("1234567x"), a + "abc", std::string("99999999"),
                                     std::string("00000000"), a.substr(0, 7) + "-"})
        EXPECT_EQ(DekodierePasswort(fremd), "") << fremd;
    // A shorter last group is read as it stands.
    EXPECT_EQ(DekodierePasswort(a + a.substr(0, 8)), "aa");
}

TEST(Einstellungspruefung, ExtendedMaintenanceNeedsNameThenPassword) {
    struct Fall {
        bool verwenden;
        const char* name;
        const char* passwort;
        const char* meldung;  // nullptr: accepted
    };
    // With the box set, the name is judged before the password and blanks count as missing. With
    // it unset, even empty texts pass.
    const Fall faelle[] = {
        {true, "   ", "geheim", einstellungstext::LoginFehlt},
        {true, "", "", einstellungstext::LoginFehlt},  // the password only when the name is given
        {true, " kunde ", "  ", einstellungstext::PasswortFehlt},
        {true, " kunde ", " geheim ", nullptr},
        {false, "", "", nullptr},
        {false, "  ", "  ", nullptr},
    };
    for (const Fall& f : faelle) {
        Einstellungseingaben e;
        e.optUseTPBackfill = f.verwenden;
        e.txtLoginName = f.name;
        e.txtPasswort = f.passwort;
        const auto m = PruefeEinstellungen(e);
        if (f.meldung)
            EXPECT_EQ(m, std::optional<std::string>(f.meldung)) << f.name << "/" << f.passwort;
        else
            EXPECT_FALSE(m) << f.name << "/" << f.passwort;
        // Trimming is expected in every case, also after a failed check and with the box unset.
        EXPECT_EQ(e.txtLoginName, trimme(f.name));
        EXPECT_EQ(e.txtPasswort, trimme(f.passwort));
    }
}

// Calls UebernimmEinstellungen directly, without the check of "OK". The blanks around name and
// password show that it trims by itself.
TEST_F(Einstellungen, ConfirmedValuesReachOptionsAndStoreAtOnce) {
    Einstellungseingaben e;
    e.optUmsatzfilterBezahlt = true;
    e.optDatenpflege = true;
    e.optUseTPBackfill = true;
    e.txtLoginName = " kunde ";
    e.txtPasswort = " geheim ";
    UebernimmEinstellungen(e);
    EXPECT_TRUE(M::Optionen.BISBezahlt);
    EXPECT_FALSE(M::Optionen.BISAndere);
    EXPECT_TRUE(M::Optionen.BISAutoDatenpflege);
    EXPECT_EQ(Backfillzugang.LoginName, "kunde");
    EXPECT_EQ(key("UmsatzFilter", "BISBezahlt"), "1");
    EXPECT_EQ(key("UmsatzFilter", "BISAndere"), "0");
    EXPECT_EQ(key("Datenpflege", "BackfillLoginName"), "kunde");
    EXPECT_EQ(key("Datenpflege", "USETPBackfill"), "1");
    EXPECT_EQ(key("Optionen", "BISAutoDatenpflege"), "1");
    // With a keyring the password is there and nowhere in the file.
    EXPECT_EQ(key("Datenpflege", "BackfillPW"), "");
    // at() throws when the entry is missing, so the test fails here instead of comparing with an
    // entry made on the spot.
    EXPECT_EQ(keyring_->eintraege.at("rec_bis/BackfillPW"), "geheim");
    // The key alone could be empty while the digits stand elsewhere, so the whole file is searched
    // for the coded form.
    EXPECT_EQ(leseDatei(registryDatei())->find(KodierePasswort("geheim")), std::string::npos);
    EXPECT_EQ(LeseBackfillPasswort(), "geheim");
    EXPECT_TRUE(zeilen_.texte.empty());

    // An empty password leaves nothing behind in either place.
    e.txtPasswort = "";
    UebernimmEinstellungen(e);
    // The keyring entry has to be gone, not merely empty.
    EXPECT_TRUE(keyring_->eintraege.empty());
    EXPECT_EQ(key("Datenpflege", "BackfillPW"), "");
}

TEST_F(Einstellungen, WithoutKeyringTheCodedFormGoesIntoAFileOnlyTheOwnerReads) {
    keyring_->erreichbar = false;
    // This write creates the settings file, so the chmod below has something to act on. Starting
    // from 0644 makes sure that the 0600 checked later comes from saving the password.
    registry::schreibe(M::AppName, "Optionen", "Datenpfad", "/daten/");
    ::chmod(registryDatei().c_str(), 0644);
    SpeichereBackfillPasswort("geheim");
    // The second save shows two things: the later password replaces the first, and the status line
    // is not repeated.
    SpeichereBackfillPasswort("anders");
    EXPECT_EQ(key("Datenpflege", "BackfillPW"), KodierePasswort("anders"));
    struct stat st {};
    ASSERT_EQ(::stat(registryDatei().c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LeseBackfillPasswort(), "anders");
    // Said once per run, not at every save.
    ASSERT_EQ(zeilen_.texte.size(), 1u);
    EXPECT_EQ(zeilen_.texte[0], einstellungstext::OhneKeyring);
    // Later writes keep the mode.
    registry::schreibe(M::AppName, "Optionen", "Datenpfad", "/anders/");
    ASSERT_EQ(::stat(registryDatei().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A keyring that answers again takes the password; the file keeps none.
    keyring_->erreichbar = true;
    SpeichereBackfillPasswort("anders");
    // The key held the coded form a moment ago, so an empty text here means that the save into the
    // keyring cleared it.
    EXPECT_EQ(key("Datenpflege", "BackfillPW"), "");
    EXPECT_EQ(LeseBackfillPasswort(), "anders");
}

// Memory and store are made to differ on purpose: the file says "1" for automatic maintenance
// while the option is false. An unchecked box then proves which of the two the dialog shows.
TEST_F(Einstellungen, DialogOpensFromStoreAndOptionsAndCancelChangesNothing) {
    registry::schreibe(M::AppName, "UmsatzFilter", "BISBezahlt", "-1");
    registry::schreibe(M::AppName, "Datenpflege", "BackfillLoginName", "kunde");
    registry::schreibe(M::AppName, "Datenpflege", "BackfillPW", KodierePasswort("alt"));
    registry::schreibe(M::AppName, "Optionen", "BISAutoDatenpflege",
                       "1");  // the dialog shows memory
    // Without a keyring the password has to come from the coded key, which is how "alt" reaches
    // the field.
    keyring_->erreichbar = false;
    M::LeseOptionen();
    EXPECT_TRUE(M::Optionen.BISBezahlt);  // "-1" counts as set
    M::Optionen.BISAutoDatenpflege = false;
    // Taken after all preparations, so any later difference in the file comes from the dialog.
    const std::string vorher = *leseDatei(registryDatei());

    // The first round leaves by the cancel button, the second by closing the window. The second
    // also opens with the filter unchecked again, so nothing of the first round's change was kept.
    for (bool ueberSchliessfeld : {false, true}) {
        bool gesehen = false;
        // Registered before ZeigeEinstellungen is called, because that call blocks until the
        // dialog has ended.
        test::imDialog<frmVQXEinstellungen>([&](frmVQXEinstellungen& d) {
            gesehen = true;
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Allgemeine Einstellungen"));
            EXPECT_TRUE(d.optUmsatzfilter[0]->isChecked());
            EXPECT_FALSE(d.optUmsatzfilter[1]->isChecked());
            EXPECT_FALSE(d.optDatenpflege->isChecked());
            EXPECT_EQ(d.txtLoginName->text(), QStringLiteral("kunde"));
            EXPECT_EQ(d.txtPasswort->text(), QStringLiteral("alt"));
            // The key USETPBackfill was not written, so its default "0" applies and both text
            // fields start disabled.
            EXPECT_FALSE(d.optUseTPBackfill->isChecked());
            EXPECT_FALSE(d.txtLoginName->isEnabled());
            EXPECT_FALSE(d.txtPasswort->isEnabled());
            d.optUseTPBackfill->click();
            EXPECT_TRUE(d.txtLoginName->isEnabled());
            EXPECT_TRUE(d.txtPasswort->isEnabled());
            // A change that would show in the file and in the options if cancelling saved
            // anything.
            d.optUmsatzfilter[1]->setChecked(true);
            if (ueberSchliessfeld)
                d.close();
            else
                d.Abbruch->click();
        });
        ZeigeEinstellungen();
        // Guards against an empty success: without the dialog, the expectations inside the lambda
        // would not have run at all.
        EXPECT_TRUE(gesehen);
        EXPECT_EQ(*leseDatei(registryDatei()), vorher);
        EXPECT_FALSE(M::Optionen.BISAndere);
    }
}

TEST_F(Einstellungen, OkStaysOpenOnAMissingNameThenSaves) {
    bool gesehen = false;
    test::imDialog<frmVQXEinstellungen>([&](frmVQXEinstellungen& d) {
        gesehen = true;
        d.optUseTPBackfill->click();
        // Blanks alone count as no name. After the refused OK the field is empty, since the
        // trimmed text is written back.
        d.txtLoginName->setText(QStringLiteral("   "));
        d.txtPasswort->setText(QStringLiteral("geheim"));
        d.Okay->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.txtLoginName->text(), QString());
        // One question so far, from the first OK. The count is asserted before the index below is
        // used.
        ASSERT_EQ(antworten_.fragen.size(), 1u);
        EXPECT_EQ(antworten_.fragen[0].text, einstellungstext::LoginFehlt);
        d.txtLoginName->setText(QStringLiteral("kunde"));
        d.optUmsatzfilter[1]->setChecked(true);
        // This time the check passes, the dialog hides and ZeigeEinstellungen goes on to save.
        d.Okay->click();
    });
    ZeigeEinstellungen();
    EXPECT_TRUE(gesehen);
    EXPECT_TRUE(M::Optionen.BISAndere);
    EXPECT_EQ(key("UmsatzFilter", "BISAndere"), "1");
    EXPECT_EQ(key("Datenpflege", "BackfillLoginName"), "kunde");
    EXPECT_EQ(keyring_->eintraege.at("rec_bis/BackfillPW"), "geheim");
}

}  // namespace
}  // namespace vqx::bis::Hauptmodul
