#pragma once
// rec_vodidaz's server and login options without the dialog's widgets: the
// settings of section "Vodidaz" in memory, the controls of frmVodidazOptionen
// as the dialog opens, the checks and questions of its "OK" in their order,
// what a confirmation takes over and writes, and the password's stored form.
//
// The password: in memory only its coded form (eight digits per character,
// core/passwortablage.h with this edition's constants), decoded where it is
// needed (the dialog, each login). It is kept only when "Speichern" is
// ticked: in the desktop's keyring ("PW2" then empty), else coded in "PW2"
// of a settings file only its owner may read (said once per run in the
// status log). The coded form is an obfuscation, no protection. The password
// is never shown in clear or written to a log.
#include <array>
#include <string>
#include <string_view>

#include "core/passwortablage.h"

namespace vqx::vodidaz::VodidazModul {

// v = ((c + 13) * 419 + 2311) * 211 + 8641: from 01645579 (code 0) to
// 24189874 (code 255).
inline constexpr Passwortkodierung Passwortkonstanten{13, 419, 2311, 211, 8641};
// Where the password is kept: section "Vodidaz", key "PW2".
Passwortort PasswortOrt();

std::string KodierePasswort(const std::string& passwort);
// Raises Laufzeitfehler 13 for a text the coder did not write.
std::string DekodierePasswort(const std::string& gespeichert);

// Section "Vodidaz" into memory: the three addresses, the port (the number
// of its text, rounded; raises Laufzeitfehler 6 beyond 32 bits), the login
// name, and the password's coded form (from the keyring, else "PW2" as it
// stands).
void LeseVerbindungswerte();

// The controls of frmVodidazOptionen, under their names.
struct Optionseingaben {
    std::array<std::string, 3> txtIPAdresse;
    std::string txtPort;
    std::string txtLoginName;
    std::string txtPasswort;
    bool optPasswortSpeichern = false;
};

// The controls as the dialog opens: the values in memory, the port only when
// above 0, the password decoded; "Speichern" ticked when a password is kept
// (keyring or "PW2"), so an unchanged OK keeps it.
Optionseingaben EingabenAusSpeicher();

// A port text the dialog takes: the decimal text of its own number (no sign
// "+", no leading zero, no fraction, not empty) and no port above 65535 (0
// and -1 pass; the login refuses them).
bool PruefePorttext(std::string_view text);

// "OK": the texts lose their blanks at both ends (written back), then the
// checks and questions in order (port, login name, no password, password not
// to be kept). True when the dialog may close with "OK".
bool PruefeOptionen(Optionseingaben& e);

// After a confirmed dialog: memory takes the values (the password coded),
// then IPAdr, IPAdr2, IPAdr3, Port, LoginName are written; the password is
// kept when "Speichern" is ticked, else "PW2" and the keyring entry go.
// Raises Laufzeitfehler 6 for a port beyond 32 bits (memory may then hold
// the addresses already).
void UebernimmOptionen(const Optionseingaben& e);

// The once-per-run status line about the missing keyring may come again.
void VergissKeyringHinweis();

namespace optionstext {
inline constexpr const char* Port =
    "Ungültiges Format für den Port. Geben Sie bitte einen ganzzahligen Wert an.";
inline constexpr const char* LoginFehlt = "Geben Sie bitte einen Login-Namen an.";
inline constexpr const char* KeinPasswort = "Möchten Sie wirklich kein Passwort angeben?";
inline constexpr const char* NichtSpeichern =
    "Soll das Passwort wirklich nicht gespeichert werden? Die Verbindung kann dann bei erneutem "
    "Starten von VQX nicht automatisch hergestellt werden.";
inline constexpr const char* OhneKeyring =
    "Kein Schlüsselbund erreichbar: das Passwort für den Vodidaz-Server steht nur verschleiert in "
    "den Einstellungen; die Datei ist nur für Sie lesbar.";
}  // namespace optionstext

}  // namespace vqx::vodidaz::VodidazModul

namespace vqx::vodidaz {

// The recording options of the settings dialog as confirmed: the two volume
// filters, automatic maintenance, market depth and the back-fill timeout
// (typed, as the settings dialog reads it: German form, halves to even; 10
// when lower or no number).
struct Aufzeichnungsoptionen {
    bool VodidazBezahlt = false, VodidazAndere = false, AutoDatenpflege = false, Markttiefe = false;
    std::string BFTimeout = "60";
};
// Takes them into the edition's options and stores them: "UmsatzFilter"
// "VodidazBezahlt" and "VodidazAndere", "Optionen" "AutoDatenpflege",
// "Markttiefe" ("0" or "1") and "BFTimeOut".
void UebernehmeAufzeichnungsoptionen(const Aufzeichnungsoptionen& werte);

}  // namespace vqx::vodidaz
