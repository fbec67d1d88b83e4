#include "bis/dialoge/einstellungen.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bis/modul.h"
#include "platform/ansi.h"
#include "platform/geheimnisse.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::bis::Hauptmodul {
namespace {

namespace M = BIS_VQXModul;

constexpr const char* SchluesselPasswort = "BackfillPW";

// add, multiply, add, multiply, add: every code 0..255 gives a distinct
// number below 10^8 that the rounding steps map back exactly.
constexpr std::int64_t A1 = 37, M1 = 241, A2 = 1009, M2 = 97, A3 = 4711;

bool keyringHinweisGezeigt = false;

// A box's value as the original stored it: the absolute whole number of the
// text, "1" for every value that is not 0.
bool kastenwert(const char* sektion, const char* schluessel) {
    return leseSchalter(registry::lese(M::AppName, sektion, schluessel, "0"));
}

const char* alsZiffer(bool an) { return an ? "1" : "0"; }

}  // namespace

std::string KodierePasswort(const std::string& passwort) {
    const std::string ansi = zuAnsi(passwort);
    std::string aus;
    aus.reserve(ansi.size() * 8);
    for (unsigned char c : ansi) {
        const std::int64_t x = ((static_cast<std::int64_t>(c) + A1) * M1 + A2) * M2 + A3;
        char gruppe[16];
        std::snprintf(gruppe, sizeof gruppe, "%08lld", static_cast<long long>(x));
        aus += gruppe;
    }
    return aus;
}

std::string DekodierePasswort(const std::string& gespeichert) {
    std::string ansi;
    for (std::size_t i = 0; i < gespeichert.size(); i += 8) {
        const std::string_view gruppe = std::string_view(gespeichert).substr(i, 8);
        std::int64_t x = 0;
        for (char z : gruppe) {
            if (z < '0' || z > '9') return {};
            x = x * 10 + (z - '0');
        }
        double y = static_cast<double>(x - A3);
        y = std::nearbyint(y / M2) - A2;
        const double c = std::nearbyint(y / M1) - A1;
        if (c < 0 || c > 255) return {};
        ansi.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return ausAnsi(ansi);
}

std::string LeseBackfillPasswort() {
    std::optional<std::string> imKeyring;
    if (geheimnisse::ablage().lese(M::AppName, SchluesselPasswort, imKeyring) && imKeyring)
        return *imKeyring;
    return DekodierePasswort(registry::lese(M::AppName, "Datenpflege", SchluesselPasswort, ""));
}

void SpeichereBackfillPasswort(const std::string& passwort) {
    auto& keyring = geheimnisse::ablage();
    const bool imKeyring = passwort.empty()
                               ? keyring.loesche(M::AppName, SchluesselPasswort)
                               : keyring.schreibe(M::AppName, SchluesselPasswort, passwort);
    if (imKeyring || passwort.empty()) {
        registry::schreibe(M::AppName, "Datenpflege", SchluesselPasswort, "");
        return;
    }
    // Restrict the file before the coded form goes in; later writes keep it.
    registry::nurFuerBenutzer(M::AppName);
    registry::schreibe(M::AppName, "Datenpflege", SchluesselPasswort, KodierePasswort(passwort));
    if (!keyringHinweisGezeigt) {
        keyringHinweisGezeigt = true;
        M::NeueStatusMeldung(einstellungstext::OhneKeyring);
    }
}

void VergissKeyringHinweis() { keyringHinweisGezeigt = false; }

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
