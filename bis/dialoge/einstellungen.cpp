/*
 * Moves the settings between the registry keys, the options in memory and a plain struct that
 * stands for the dialog's controls. EingabenAusSpeicher fills the struct for opening,
 * PruefeEinstellungen trims and checks it, and UebernimmEinstellungen puts an accepted one into
 * memory first and then into the keys. The password takes its own path through backfillOrt, which
 * describes its place and coding for reading and writing alike.
 */
#include "bis/dialoge/einstellungen.h"

#include <cstdint>

#include "bis/modul.h"
#include "core/passwortablage.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::bis::Hauptmodul {
namespace {

namespace M = BIS_VQXModul;

constexpr const char* SchluesselPasswort = "BackfillPW";

// add, multiply, add, multiply, add: every code 0..255 gives a distinct
// number below 10^8 that the rounding steps map back exactly.
constexpr Passwortkodierung Kodierung{37, 241, 1009, 97, 4711};

// Loading and saving share this one description, so they agree on key and coding. Changing the
// numbers in Kodierung would make coded passwords that are already stored unreadable.
Passwortort backfillOrt() {
    return {M::AppName, "Datenpflege", SchluesselPasswort, Kodierung,
            [](const std::string& text) { M::NeueStatusMeldung(text); },
            einstellungstext::OhneKeyring};
}

// A box's value as the original stored it: the absolute whole number of the
// text, "1" for every value that is not 0.
bool kastenwert(const char* sektion, const char* schluessel) {
    // A missing key reads as "0", so the box opens unchecked; "-1" opens it checked just as "1"
    // does.
    return leseSchalter(registry::lese(M::AppName, sektion, schluessel, "0"));
}

const char* alsZiffer(bool an) { return an ? "1" : "0"; }

}  // namespace

std::string KodierePasswort(const std::string& passwort) {
    return vqx::KodierePasswort(passwort, Kodierung);
}

std::string DekodierePasswort(const std::string& gespeichert) {
    // A text that cannot be decoded and a stored empty password look the same to the caller.
    return vqx::DekodierePasswort(gespeichert, Kodierung).value_or("");
}

std::string LeseBackfillPasswort() { return LesePasswort(backfillOrt()).value_or(""); }

void SpeichereBackfillPasswort(const std::string& passwort) {
    SpeicherePasswort(backfillOrt(), passwort);
}

void VergissKeyringHinweis() { VergissPasswortHinweise(); }

Einstellungseingaben EingabenAusSpeicher() {
    Einstellungseingaben e;
    e.optUmsatzfilterBezahlt = kastenwert("UmsatzFilter", "BISBezahlt");
    e.optUmsatzfilterAndere = kastenwert("UmsatzFilter", "BISAndere");
    e.optDatenpflege = M::Optionen.BISAutoDatenpflege;
    e.txtLoginName = registry::lese(M::AppName, "Datenpflege", "BackfillLoginName", "");
    e.txtPasswort = LeseBackfillPasswort();
    e.optUseTPBackfill = kastenwert("Datenpflege", "USETPBackfill");
    return e;
}

// Both texts are trimmed before the box is looked at, so `e` comes back trimmed on every path. The
// name is checked first: with both texts blank the message asks for the name alone.
std::optional<std::string> PruefeEinstellungen(Einstellungseingaben& e) {
    e.txtLoginName = trimme(e.txtLoginName);
    e.txtPasswort = trimme(e.txtPasswort);
    if (!e.optUseTPBackfill) return std::nullopt;
    if (e.txtLoginName.empty()) return std::string(einstellungstext::LoginFehlt);
    if (e.txtPasswort.empty()) return std::string(einstellungstext::PasswortFehlt);
    return std::nullopt;
}

void UebernimmEinstellungen(const Einstellungseingaben& e) {
    M::Optionen.BISBezahlt = e.optUmsatzfilterBezahlt;
    M::Optionen.BISAndere = e.optUmsatzfilterAndere;
    Backfillzugang.USETPBackfill = e.optUseTPBackfill;
    M::Optionen.BISAutoDatenpflege = e.optDatenpflege;
    // Trimmed here as well, because a caller may arrive without having gone through
    // PruefeEinstellungen.
    Backfillzugang.Passwort = trimme(e.txtPasswort);
    Backfillzugang.LoginName = trimme(e.txtLoginName);

    registry::schreibe(M::AppName, "UmsatzFilter", "BISBezahlt",
                       alsZiffer(e.optUmsatzfilterBezahlt));
    registry::schreibe(M::AppName, "UmsatzFilter", "BISAndere", alsZiffer(e.optUmsatzfilterAndere));
    registry::schreibe(M::AppName, "Datenpflege", "BackfillLoginName", Backfillzugang.LoginName);
    SpeichereBackfillPasswort(Backfillzugang.Passwort);
    registry::schreibe(M::AppName, "Datenpflege", "USETPBackfill", alsZiffer(e.optUseTPBackfill));
    registry::schreibe(M::AppName, "Optionen", "BISAutoDatenpflege", alsZiffer(e.optDatenpflege));
}

}  // namespace vqx::bis::Hauptmodul
