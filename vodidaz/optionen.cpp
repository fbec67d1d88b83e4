/*
 * Moves the server and login options between the stored settings, the module's variables and the
 * option dialog's controls. Reading fills the variables, from which the controls are filled; after
 * "OK" the checks run on the controls, and only then should the values be taken over, since the
 * takeover itself asks and checks nothing beyond reading the port's number. The password crosses
 * these steps in two forms: coded in memory, clear in the controls and the keyring. The recording
 * options at the end take a separate path, straight from confirmed values into memory and the
 * settings.
 */
#include "vodidaz/optionen.h"

#include <algorithm>
#include <limits>

#include "core/einstellungen/backfilltimeout.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/geheimnisse.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz::VodidazModul {

namespace {
constexpr const char* Sektion = "Vodidaz";
// Names both the settings key and the keyring entry, so a change would leave passwords already
// kept under the old name unread.
constexpr const char* SchluesselPasswort = "PW2";
// The index pairs each key with the same slot of Serveradressen and VorgabeAdressen; reordering
// would swap stored addresses.
constexpr std::array<const char*, 3> SchluesselAdressen = {"IPAdr", "IPAdr2", "IPAdr3"};
}  // namespace

Passwortort PasswortOrt() {
    return {AppName, Sektion, SchluesselPasswort, Passwortkonstanten,
            [](const std::string& text) { NeueStatusMeldung(text); }, optionstext::OhneKeyring};
}

std::string KodierePasswort(const std::string& passwort) {
    return vqx::KodierePasswort(passwort, Passwortkonstanten);
}

std::string DekodierePasswort(const std::string& gespeichert) {
    auto passwort = vqx::DekodierePasswort(gespeichert, Passwortkonstanten);
    if (!passwort) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
    return *passwort;
}

void LeseVerbindungswerte() {
    for (std::size_t i = 0; i < 3; ++i)
        Serveradressen[i] = Lese(Sektion, SchluesselAdressen[i], VorgabeAdressen[i]);
    // If this raises, the addresses are already replaced while login name and password keep their
    // previous values.
    Port = leseGanzzahl(Lese(Sektion, "Port", VorgabePort));
    LoginName = Lese(Sektion, "LoginName", "");
    std::optional<std::string> imKeyring;
    // The keyring holds clear text, so it is coded here to give memory one form whatever the
    // source. The fallback is taken over unchecked; a bad code surfaces only in DekodierePasswort.
    if (geheimnisse::ablage().lese(AppName, SchluesselPasswort, imKeyring) && imKeyring)
        GespeichertesPasswort = KodierePasswort(*imKeyring);
    else
        GespeichertesPasswort = Lese(Sektion, SchluesselPasswort, "");
}

Optionseingaben EingabenAusSpeicher() {
    Optionseingaben e;
    e.txtIPAdresse = Serveradressen;
    if (Port > 0) e.txtPort = std::to_string(Port);
    e.txtLoginName = LoginName;
    e.txtPasswort = DekodierePasswort(GespeichertesPasswort);
    e.optPasswortSpeichern = PasswortGespeichert(PasswortOrt());
    return e;
}

bool PruefePorttext(std::string_view text) {
    // Converting to a number and back exposes other spellings: "080" gives 80, written "80", and
    // is refused. "70000" survives the round trip but fails the limit.
    const double wert = zahlAmAnfang(text);
    // A larger port would be cut to another one on its way to the login.
    return zahlText(wert) == text && wert <= 65535;
}

bool PruefeOptionen(Optionseingaben& e) {
    // Trimming comes first because the port comparison is exact: " 80 " would otherwise be
    // refused.
    e.txtLoginName = trimme(e.txtLoginName);
    e.txtPasswort = trimme(e.txtPasswort);
    for (auto& adresse : e.txtIPAdresse) adresse = trimme(adresse);
    e.txtPort = trimme(e.txtPort);
    if (!PruefePorttext(e.txtPort)) {
        ZeigeMeldung(optionstext::Port, meldung::OK);
        return false;
    }
    if (e.txtLoginName.empty()) {
        ZeigeMeldung(optionstext::LoginFehlt, meldung::OK);
        return false;
    }
    // The answer alone decides here; with no password, the question about not saving is skipped.
    if (e.txtPasswort.empty()) {
        return ZeigeMeldung(optionstext::KeinPasswort, meldung::JaNein) == meldung::ErgebnisJa;
    }
    if (!e.optPasswortSpeichern &&
        ZeigeMeldung(optionstext::NichtSpeichern, meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    return true;
}

void UebernimmOptionen(const Optionseingaben& e) {
    Serveradressen = e.txtIPAdresse;
    // Converted before the first write, so a failure leaves the stored settings untouched.
    Port = leseGanzzahl(e.txtPort);
    LoginName = e.txtLoginName;
    // Memory gets the password even when it is not to be kept, so logins in this run can still use
    // it.
    GespeichertesPasswort = KodierePasswort(e.txtPasswort);
    for (std::size_t i = 0; i < 3; ++i) Schreibe(Sektion, SchluesselAdressen[i], Serveradressen[i]);
    Schreibe(Sektion, "Port", std::to_string(Port));
    Schreibe(Sektion, "LoginName", LoginName);
    if (e.optPasswortSpeichern)
        SpeicherePasswort(PasswortOrt(), e.txtPasswort);
    else
        LoeschePasswort(PasswortOrt());
}

void VergissKeyringHinweis() { VergissPasswortHinweise(); }

}  // namespace vqx::vodidaz::VodidazModul

namespace vqx::vodidaz {

void UebernehmeAufzeichnungsoptionen(const Aufzeichnungsoptionen& werte) {
    // The settings dialog's reading (German form, halves to even); what is no
    // number, or lower, counts as 10.
    std::int32_t timeout = 10;
    // For example, "12,5" becomes 12, "13,5" becomes 14 and "7" is raised to 10.
    if (const auto zahl = LeseBackfillTimeout(werte.BFTimeout, std::numeric_limits<std::int32_t>::max()))
        timeout = std::max<std::int32_t>(10, static_cast<std::int32_t>(rundeHalbGerade(*zahl)));
    VodidazModul::Optionen.VodidazBezahlt = werte.VodidazBezahlt;
    VodidazModul::Optionen.VodidazAndere = werte.VodidazAndere;
    VodidazModul::Optionen.AutoDatenpflege = werte.AutoDatenpflege;
    VodidazModul::Optionen.Markttiefe = werte.Markttiefe;
    VodidazModul::Optionen.BFTimeOut = timeout;
    auto alsText = [](bool b) { return std::string(b ? "1" : "0"); };
    schritt([&] { VodidazModul::Schreibe("UmsatzFilter", "VodidazBezahlt", alsText(werte.VodidazBezahlt)); });
    schritt([&] { VodidazModul::Schreibe("UmsatzFilter", "VodidazAndere", alsText(werte.VodidazAndere)); });
    schritt([&] { VodidazModul::Schreibe("Optionen", "AutoDatenpflege", alsText(werte.AutoDatenpflege)); });
    schritt([&] { VodidazModul::Schreibe("Optionen", "Markttiefe", alsText(werte.Markttiefe)); });
    // Stores the adjusted number rather than the typed text, so memory and settings agree.
    schritt([&] { VodidazModul::Schreibe("Optionen", "BFTimeOut", std::to_string(timeout)); });
}

}  // namespace vqx::vodidaz
