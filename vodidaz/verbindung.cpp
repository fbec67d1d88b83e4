// The login to the Vodidaz server.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "feedlink/feedlink.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/uhr.h"
#include "vodidaz/modul.h"
#include "vodidaz/optionen.h"

namespace vqx::vodidaz::VodidazModul {

namespace {

// The read loop runs after every login, also after a failed one (it reads
// nothing then) and after one that raised.
struct VodidazLesetimerEin {
    ~VodidazLesetimerEin() {
        if (Anzeige.Lesetimer) schritt([] { Anzeige.Lesetimer(); });
    }
};

void naechsteVodidazAdresse() { AktuelleAdresse = (AktuelleAdresse + 1) % 3; }

// feedlink asks this between the waits of a login: a login that blocks for
// up to a minute would outlast the quit's grace time.
std::int32_t vodidazLoginAbbrechen(void*) { return ProgrammEndet() ? 1 : 0; }

// feedlink's lines of a file transfer it refused or dropped go to the status
// log, so a server that offers an unasked or oversized file is seen; the rest
// stays feedlink's trace. A server that sends transfer after transfer must
// not wipe the log: a connection says each line (without its transfer
// number) once and at most a few of them, and counts the others for one
// line at its end.
struct Uebertragungszeilen {
    static constexpr std::size_t Hoechstens = 5;
    std::vector<std::string> gesagt;
    std::size_t weitere = 0;
};
Uebertragungszeilen uebertragungszeilen;

constexpr std::string_view Uebertragung = "Dateiübertragung";

int vodidazFeedlinkSpur(const char* format, ...) {
    char text[512];
    va_list werte;
    va_start(werte, format);
    const int n = std::vsnprintf(text, sizeof text, format, werte);
    va_end(werte);
    std::string_view zeile(text, n > 0 ? std::strlen(text) : 0);
    if (!zeile.starts_with(Uebertragung)) return n;
    while (!zeile.empty() && (zeile.back() == '\n' || zeile.back() == '\r')) zeile.remove_suffix(1);
    // The line without its transfer number tells the same refusal again.
    std::string art(zeile);
    const std::size_t nummer = art.find_first_not_of(' ', Uebertragung.size());
    if (nummer != std::string::npos) art.erase(nummer, art.find_first_not_of("0123456789", nummer) - nummer);
    auto& z = uebertragungszeilen;
    if (z.gesagt.size() == Uebertragungszeilen::Hoechstens ||
        std::find(z.gesagt.begin(), z.gesagt.end(), art) != z.gesagt.end()) {
        ++z.weitere;
        return n;
    }
    z.gesagt.push_back(std::move(art));
    NeueStatusMeldung(std::string(zeile));
    return n;
}

// The end of a connection: the count of the transfer lines it did not say.
void SageUebergangeneUebertragungen() {
    auto& z = uebertragungszeilen;
    if (z.weitere > 0)
        NeueStatusMeldung("Dateiübertragungen: " + std::to_string(z.weitere) +
                          " weitere Meldungen abgelehnter oder verworfener Übertragungen "
                          "nicht protokolliert.");
    z = {};
}

}  // namespace

bool ProgrammEndet() { return ProgrammEntladen || BeendenSignalisiert(); }

void TrenneVomServer() {
    SageUebergangeneUebertragungen();
    SApiShutDown();
}

bool VerbindeMitServer() {
    const VodidazLesetimerEin lesetimer;
    SageUebergangeneUebertragungen();
    Verbunden = false;
    SApiSetCancelCheck(&vodidazLoginAbbrechen, nullptr);
    TApiSetPrintf(&vodidazFeedlinkSpur);
    if (ProgrammEndet()) return false;
    std::error_code fehler;
    std::filesystem::current_path(Programmordner.empty() ? programmOrdner() : Programmordner, fehler);

    if (LoginName.empty()) {
        NeueStatusMeldung("Fehlender Username: Keine Verbindung zum Vodidaz-Server hergestellt!");
        return false;
    }
    const std::string benutzer = zuAnsi(LoginName);
    const std::string passwort = zuAnsi(DekodierePasswort(GespeichertesPasswort));
    if (AktuelleAdresse < 0 || AktuelleAdresse > 2) AktuelleAdresse = 0;
    for (int runde = 0; runde < 3; ++runde) {
        const std::string adresse = Serveradressen[static_cast<std::size_t>(AktuelleAdresse)];
        if (adresse.empty()) {
            naechsteVodidazAdresse();
            continue;
        }
        const std::string ansi = zuAnsi(adresse);
        if (SApiInitialize(benutzer.c_str(), passwort.c_str(), ansi.c_str(), Port, Satzgroesse) != 0) {
            NeueStatusMeldung("Verbindung hergestellt mit IP " + adresse);
            Verbunden = true;
            LetzterLoginFehlschlag = 0;
            return true;
        }
        NeueStatusMeldung("Login mit IP " + adresse + " fehlgeschlagen!");
        ereignisse().einmal();
        naechsteVodidazAdresse();
        // A quit, or the unload it ran in these events: the next address
        // would log in and subscribe after the end.
        if (ProgrammEndet()) return false;
    }
    NeueStatusMeldung("Es besteht keine Verbindung zum Vodidaz-Server!");
    LetzterLoginFehlschlag = oleJetzt();
    return false;
}

bool StarteAutoDatenpflege(double startzeit) {
    (void)startzeit;
    return true;
}

}  // namespace vqx::vodidaz::VodidazModul
