// The login options without the dialog: the password's stored form, the
// port text, the checks of "OK" and what a confirmation keeps where.
#include <sys/stat.h>

#include "platform/ansi.h"
#include "platform/registry.h"
#include "vodidaz/optionen.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

using M::Optionseingaben;
namespace optionstext = M::optionstext;

// Each ANSI character becomes eight digits, so the text of all 256 codes gives 2048. That text
// starts with code 0, which also proves that a null character does not cut the password short.
TEST(VodidazPasswort, EveryAnsiCodeRoundTripsInEightDigits) {
    std::string alle;
    for (int c = 0; c < 256; ++c) {
        const std::string zeichen = ausAnsi(std::string(1, static_cast<char>(c)));
        const std::string form = M::KodierePasswort(zeichen);
        ASSERT_EQ(form.size(), 8u) << c;
        EXPECT_EQ(form.find_first_not_of("0123456789"), std::string::npos) << c;
        EXPECT_EQ(M::DekodierePasswort(form), zeichen) << c;
        alle += zeichen;
    }
    EXPECT_EQ(M::KodierePasswort(alle).size(), 8u * 256);
    EXPECT_EQ(M::DekodierePasswort(M::KodierePasswort(alle)), alle);
    EXPECT_EQ(M::KodierePasswort(""), "");
    EXPECT_EQ(M::DekodierePasswort(""), "");
    // Fixed results pin the coding itself. A changed coder and decoder could still pass the round
    // trip while passwords already stored became unreadable.
    EXPECT_EQ(M::KodierePasswort(std::string(1, '\0')), "01645579");
    EXPECT_EQ(M::KodierePasswort(ausAnsi("\xFF")), "24189874");
    // One form has a letter, the others are eight digits that belong to no character. The decoder
    // throws instead of returning a wrong password.
    for (const char* fremd : {"1234567x", "99999999", "00000000"})
        EXPECT_THROW(M::DekodierePasswort(fremd), Laufzeitfehler) << fremd;
}

// Only the plain spelling of a whole number passes: no plus sign, leading zero, point, exponent or
// blank. 65535 is the last good value and 65536 the first bad one, while 0 and -1 are accepted.
TEST(VodidazPasswort, PortTexts) {
    struct Fall {
        const char* text;
        bool gut;
    };
    for (const Fall& f : {Fall{"18247", true}, Fall{"0", true}, Fall{"-1", true}, Fall{"65535", true},
                          Fall{"", false}, Fall{"+18247", false}, Fall{"018247", false},
                          Fall{"18247.0", false}, Fall{"18247x", false}, Fall{"65536", false},
                          Fall{"99999", false}, Fall{"1E3", false}, Fall{" 18247", false}})
        EXPECT_EQ(M::PruefePorttext(f.text), f.gut) << f.text;
}

class VodidazOptionen : public VodidazTest {
  protected:
    VodidazOptionen() {
        auto k = std::make_unique<VodidazKeyring>();
        // The pointer is taken before the move because the store owns the keyring afterwards. It
        // stays usable until the destructor replaces the store.
        keyring = k.get();
        geheimnisse::setzeAblage(std::move(k));
        // The hint about a missing keyring is given once and then remembered, so without this the
        // log check would depend on which test ran before.
        M::VergissKeyringHinweis();
    }
    ~VodidazOptionen() override { geheimnisse::setzeAblage(nullptr); }
    static std::string key(const char* schluessel) {
        // The default tells a missing key from an empty one. The tests need both: an empty PW2
        // means a kept password, a missing one that none is kept.
        return registry::lese(M::AppName, "Vodidaz", schluessel, "<fehlt>");
    }
    Optionseingaben eingaben() {
        Optionseingaben e;
        // The blanks are there to be trimmed, and the empty middle address must keep its slot
        // instead of letting the third move up.
        e.txtIPAdresse = {" 10.0.0.1 ", "", "10.0.0.3"};
        e.txtPort = " 18247 ";
        e.txtLoginName = " kunde ";
        e.txtPasswort = " geheim ";
        return e;
    }
    VodidazKeyring* keyring = nullptr;
};

TEST_F(VodidazOptionen, ChecksAndQuestionsInTheirOrder) {
    struct Fall {
        const char* name;
        const char* port;
        const char* login;
        const char* passwort;
        bool speichern;
        std::vector<int> antworten;
        std::vector<std::string> fragen;
        bool ok;
    };
    // The first failed check ends the run: the port row also lacks a login and a password, yet
    // only the port is reported. A missing password is a question, and after a yes the one about
    // not storing it is left out.
    const Fall faelle[] = {
        {"port first", "18247x", "", "", false, {}, {optionstext::Port}, false},
        {"login", "18247", "", "", false, {}, {optionstext::LoginFehlt}, false},
        {"no password, no", "18247", "k", "", false, {meldung::ErgebnisNein}, {optionstext::KeinPasswort}, false},
        {"no password, yes", "18247", "k", "", false, {meldung::ErgebnisJa}, {optionstext::KeinPasswort}, true},
        {"not kept, no", "18247", "k", "p", false, {meldung::ErgebnisNein}, {optionstext::NichtSpeichern}, false},
        {"not kept, yes", "-1", "k", "p", false, {meldung::ErgebnisJa}, {optionstext::NichtSpeichern}, true},
        {"kept", "0", "k", "p", true, {}, {}, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        antworten.fragen.clear();
        antworten.antworten.assign(f.antworten.begin(), f.antworten.end());
        Optionseingaben e;
        e.txtPort = f.port;
        e.txtLoginName = f.login;
        e.txtPasswort = f.passwort;
        e.optPasswortSpeichern = f.speichern;
        EXPECT_EQ(M::PruefeOptionen(e), f.ok);
        std::vector<std::string> gefragt;
        for (const auto& q : antworten.fragen) gefragt.push_back(q.text);
        EXPECT_EQ(gefragt, f.fragen);
    }
    Optionseingaben e = eingaben();
    e.optPasswortSpeichern = true;
    // The check trims the fields in place, the password too, so UebernimmOptionen later gets the
    // values without blanks.
    EXPECT_TRUE(M::PruefeOptionen(e));
    EXPECT_EQ(e.txtIPAdresse[0], "10.0.0.1");
    EXPECT_EQ(e.txtPort, "18247");
    EXPECT_EQ(e.txtLoginName, "kunde");
    EXPECT_EQ(e.txtPasswort, "geheim");
}

TEST_F(VodidazOptionen, KeptInTheKeyringOrCodedInAFileOnlyTheOwnerReads) {
    Optionseingaben e = eingaben();
    // Called for its trimming; the answer does not matter here.
    M::PruefeOptionen(e);
    e.optPasswortSpeichern = true;
    M::UebernimmOptionen(e);
    EXPECT_EQ(key("IPAdr"), "10.0.0.1");
    EXPECT_EQ(key("IPAdr2"), "");
    EXPECT_EQ(key("IPAdr3"), "10.0.0.3");
    EXPECT_EQ(key("Port"), "18247");
    EXPECT_EQ(key("LoginName"), "kunde");
    // With the password in the keyring, the key stays in the file but empty, as the mark that one
    // is kept.
    EXPECT_EQ(key("PW2"), "");
    EXPECT_EQ(keyring->eintraege["rec_vodidaz/PW2"], "geheim");
    EXPECT_EQ(M::GespeichertesPasswort, M::KodierePasswort("geheim"));

    // The next start reads it back from the keyring.
    M::GespeichertesPasswort.clear();
    M::LeseVerbindungswerte();
    EXPECT_EQ(M::EingabenAusSpeicher().txtPasswort, "geheim");
    EXPECT_TRUE(M::EingabenAusSpeicher().optPasswortSpeichern);

    // Without a keyring: coded, the file made private, said once.
    keyring->erreichbar = false;
    // Saved twice so that the log can show the hint was given only at the first time.
    M::UebernimmOptionen(e);
    M::UebernimmOptionen(e);
    EXPECT_EQ(key("PW2"), M::KodierePasswort("geheim"));
    struct stat st {};
    ASSERT_EQ(::stat((registry::ordner() + "rec_vodidaz.ini").c_str(), &st), 0);
    // The mask leaves out the file type; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string log = leseDatei(M::Protokollpfad()).value_or("");
    EXPECT_EQ(log.find("Kein Schl"), log.rfind("Kein Schl"));
    // Needed beside the line above: if the hint were missing, find and rfind would both return
    // npos and be equal.
    EXPECT_NE(log.find("Kein Schl"), std::string::npos);
    EXPECT_EQ(log.find("geheim"), std::string::npos);  // never in the log
    M::GespeichertesPasswort.clear();
    M::LeseVerbindungswerte();
    EXPECT_EQ(M::EingabenAusSpeicher().txtPasswort, "geheim");
    EXPECT_TRUE(M::EingabenAusSpeicher().optPasswortSpeichern);

    // An empty password kept: the empty key.
    keyring->erreichbar = true;
    e.txtPasswort.clear();
    M::UebernimmOptionen(e);
    // The key is there but empty, and the keyring's earlier entry is removed, so the old password
    // cannot come back at the next start.
    EXPECT_EQ(key("PW2"), "");
    EXPECT_TRUE(keyring->eintraege.empty());
}

TEST_F(VodidazOptionen, NotKeptRemovesTheStoredPasswordMemoryKeepsIt) {
    Optionseingaben e = eingaben();
    M::PruefeOptionen(e);
    e.optPasswortSpeichern = true;
    // Saving without a keyring puts the coded form in the file, and the entry set by hand below
    // fills the keyring. The password then lies in both places, and both must be cleared.
    keyring->erreichbar = false;
    M::UebernimmOptionen(e);
    ASSERT_NE(key("PW2"), "<fehlt>");
    keyring->erreichbar = true;
    keyring->eintraege["rec_vodidaz/PW2"] = "alt";
    e.optPasswortSpeichern = false;
    e.txtPasswort = "neu";
    M::UebernimmOptionen(e);
    EXPECT_EQ(key("PW2"), "<fehlt>");
    EXPECT_TRUE(keyring->eintraege.empty());
    // The running program can still log in with the new password; reading the settings again
    // replaces it with nothing.
    EXPECT_EQ(M::DekodierePasswort(M::GespeichertesPasswort), "neu");
    EXPECT_FALSE(M::EingabenAusSpeicher().optPasswortSpeichern);  // shown as not kept
    // The next start has no password.
    M::LeseVerbindungswerte();
    EXPECT_EQ(M::GespeichertesPasswort, "");
}

TEST_F(VodidazOptionen, SettingsIntoMemory) {
    M::LeseVerbindungswerte();
    // Nothing is stored yet, so these are the defaults: one local address, port 18247 and no login
    // name.
    EXPECT_EQ(M::Serveradressen, (std::array<std::string, 3>{"127.0.0.1", "", ""}));
    EXPECT_EQ(M::Port, 18247);
    EXPECT_EQ(M::LoginName, "");
    M::Schreibe("Vodidaz", "Port", "-5");
    M::LeseVerbindungswerte();
    EXPECT_EQ(M::EingabenAusSpeicher().txtPort, "");  // not above 0: not filled
    // Too large for 32 bits. Reading throws instead of wrapping round to some other port.
    M::Schreibe("Vodidaz", "Port", "99999999999");
    EXPECT_THROW(M::LeseVerbindungswerte(), Laufzeitfehler);
    // A stored form that is no coder's: a failure for the caller.
    M::GespeichertesPasswort = "abc";
    // Three characters cannot be a coded password, whose length is a multiple of eight.
    EXPECT_THROW(M::EingabenAusSpeicher(), Laufzeitfehler);
}

}  // namespace
}  // namespace vqx::vodidaz::test
