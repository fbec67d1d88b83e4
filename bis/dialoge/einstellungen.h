#pragma once
// The rules of rec_bis's settings dialog "Allgemeine Einstellungen" without
// its widgets: the controls as the dialog opens, the checks of "OK", what a
// confirmation takes over and writes, and the stored form of the back-fill
// password.
//
// The password lives in the desktop's keyring when one answers; its settings
// key "Datenpflege"/"BackfillPW" then stays empty. Without a keyring the key
// holds the coded form below (which takes no key, so it is no protection of
// its own) and the settings file is made readable by its owner only; the
// status log says so once per run.
#include <optional>
#include <string>

namespace vqx::bis::Hauptmodul {

// What the controls of frmVQXEinstellungen hold, under the controls' names.
struct Einstellungseingaben {
    bool optUmsatzfilterBezahlt = false;  // optUmsatzfilter(0)
    bool optUmsatzfilterAndere = false;   // optUmsatzfilter(1)
    bool optDatenpflege = false;
    bool optUseTPBackfill = false;
    std::string txtLoginName;
    std::string txtPasswort;
};

// The controls as the dialog opens: the filters, login and extended
// maintenance from the store, automatic maintenance from the option in
// memory, the password from the keyring or the coded key.
Einstellungseingaben EingabenAusSpeicher();

// "OK": the texts lose their blanks at both ends (written back into `e`);
// the message to show when the extended maintenance lacks its login name or
// password, else nothing (the dialog may close).
std::optional<std::string> PruefeEinstellungen(Einstellungseingaben& e);

// After a confirmed dialog: the module options take the values, then the
// keys are written in their order. The filters act on the next tick.
void UebernimmEinstellungen(const Einstellungseingaben& e);

// The stored form: eight decimal digits per character (its Windows-1252
// code through a fixed mapping). Characters without such a code become "?".
std::string KodierePasswort(const std::string& passwort);
// The password back; a text the coder did not write (letters, a group that
// maps to no code from 0 to 255) gives an empty password.
std::string DekodierePasswort(const std::string& gespeichert);

// The back-fill password: read from the keyring, else from the coded key;
// stored into the keyring, else coded into the key of a file only its owner
// may read. The key is written in either case (empty beside a keyring).
std::string LeseBackfillPasswort();
void SpeichereBackfillPasswort(const std::string& passwort);

// The extended maintenance's values (only the dialog reads them).
struct Backfillzugang_t {
    bool USETPBackfill = false;
    std::string LoginName;
    std::string Passwort;
};
inline Backfillzugang_t Backfillzugang;

// The once-per-run status line about the missing keyring may come again
// (tests, a fresh run).
void VergissKeyringHinweis();

namespace einstellungstext {
inline constexpr const char* LoginFehlt =
    "Wenn Sie die erweiterte Datenpflege verwenden möchten, müssen Sie den Login-Namen für den "
    "Backfill-Zugang "
    "angeben.";
inline constexpr const char* PasswortFehlt =
    "Wenn Sie die erweiterte Datenpflege verwenden möchten, müssen Sie das Passwort für den "
    "Backfill-Zugang "
    "angeben.";
inline constexpr const char* OhneKeyring =
    "Kein Schlüsselbund erreichbar: das Backfill-Passwort steht nur verschleiert in den "
    "Einstellungen; die Datei "
    "ist nur für Sie lesbar.";
}  // namespace einstellungstext

}  // namespace vqx::bis::Hauptmodul
