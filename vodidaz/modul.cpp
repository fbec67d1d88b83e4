/*
 * Handles the recorder's settings, its shared state, the text commands to the feed and the status
 * log. Commands for titles and books are built here and all leave through SendeKommando, which
 * converts them for the server. The books and titles outlive a lost subscription, so
 * AktiviereAlleTitel can rebuild the requests from them. Messages pass through NeueStatusMeldung,
 * which attaches the log file when the first one arrives and again whenever the path has changed.
 */
#include "vodidaz/modul.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/einstellungen/einstellungen.h"
#include "feedlink/feedlink.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "vodidaz/markttiefe.h"

namespace vqx::vodidaz::VodidazModul {

namespace detail {
void VergissSchreibfehler();  // tickdateien.cpp
}

namespace {

// Titles whose activation was not sent (a blank in the symbol), said once.
std::set<std::string>& unsicherGemeldet() {
    // Holds lower-case title IDs, shared by SendeTitelKommando, which fills it, and NeuerLauf,
    // which empties it.
    static std::set<std::string> titel;
    return titel;
}

bool schalter(const char* sektion, const char* schluessel, const char* vorgabe) {
    return leseSchalter(Lese(sektion, schluessel, vorgabe));
}

// Earlier versions wrote each entry after a line break, so a log from before
// ends without one: the run's first entry starts on a line of its own.
void BeendeAlteLetzteZeile(const std::string& pfad) {
    // Without O_CREAT a missing log is not created here and simply needs no repair. O_APPEND puts
    // the line break at the end of the file, wherever the descriptor stands.
    const int fd = ::open(pfad.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    char letztes = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &letztes, 1, st.st_size - 1) == 1 &&
        letztes != '\n')
        (void)!::write(fd, "\r\n", 2);
    ::close(fd);
}

}  // namespace

std::string Lese(const std::string& sektion, const std::string& schluessel,
                 const std::string& vorgabe) {
    return IBModul::LeseEinstellung(AppName, sektion, schluessel, vorgabe, true);
}

bool Schreibe(const std::string& sektion, const std::string& schluessel, const std::string& wert) {
    return IBModul::SchreibeEinstellung(AppName, sektion, schluessel, wert, true);
}

void LeseOptionen() {
    // Filled apart and assigned at the end, so an exception that leaves this function keeps the
    // old options whole.
    Optionen_t o;
    o.VodidazBezahlt = schalter("UmsatzFilter", "VodidazBezahlt", "0");
    o.VodidazAndere = schalter("UmsatzFilter", "VodidazAndere", "0");
    o.AutoDatenpflege = schalter("Optionen", "AutoDatenpflege", "0");
    o.Markttiefe = schalter("Optionen", "Markttiefe", "0");
    try {
        o.BFTimeOut = leseGanzzahl(Lese("Optionen", "BFTimeOut", "60"));
    } catch (const Laufzeitfehler&) {
        // Beyond 32 bits: the default stands.
    }
    // Also catches zero and negative entries: "7" and "-5" both become 10, while 60 stays.
    if (o.BFTimeOut < 10) o.BFTimeOut = 10;
    Optionen = o;
}

void NeuerLauf() {
    // Only the program's own state is reset: no logout or "/deactall" is sent. Programmordner,
    // Datenordner, AppName and the log object keep what they had.
    Optionen = {};
    Serveradressen = {VorgabeAdressen[0], VorgabeAdressen[1], VorgabeAdressen[2]};
    Port = 18247;
    LoginName.clear();
    GespeichertesPasswort.clear();
    AktuelleAdresse = 0;
    Verbunden = false;
    LetzterLoginFehlschlag = 0;
    SymbolsucheAktiv = false;
    Titel.leere();
    Kataloge.leere();
    TitellisteNichtGeladen = false;
    Markttiefentitel.leere();
    LetzteAdminZeit = 0;
    LetzterNeuverbindungsversuch = 0;
    ZeitLetzteDaten = 0;
    Anzeige = {};
    KeineBeendenFrage = false;
    ProgrammEntladen = false;
    // Lets a title refused in the last run be reported again in the new one.
    unsicherGemeldet().clear();
    detail::VergissSchreibfehler();
}

std::int32_t SendeKommando(const std::string& text) {
    const std::string ansi = zuAnsi(text);
    return TApiSendCommand(ansi.c_str());
}

std::int32_t SendeTitelKommando(const clTitelobjekt& t, std::string_view zusatz) {
    const bool trennt = t.Symbol.empty() || std::any_of(t.Symbol.begin(), t.Symbol.end(), [](char c) {
                            return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
                        });
    if (trennt) {
        // The insert succeeds only for the first refusal of an ID in any letter case, so repeated
        // activations add no further lines.
        if (unsicherGemeldet().insert(klein(t.ID)).second)
            NeueStatusMeldung("Titel " + t.ID +
                              " wird nicht angefordert: das Symbol ist leer oder enthält "
                              "Leer- oder Steuerzeichen");
        // The same value as a refusal by the server, so callers handle both cases alike.
        return 0;
    }
    return SendeKommando("symbolrequest " + t.TitelActivationString() + std::string(zusatz));
}

void AktiviereAlleTitel() {
    // The result is not looked at: a refused title stays active and is requested again by the next
    // call.
    for (const auto& t : Titel.alle())
        if (t->Aktiv()) schritt([&] { SendeTitelKommando(*t, " /actreal /flt"); });
    // A book only the host watches has no title to bring it back.
    for (const auto& buch : Markttiefentitel.reihe())
        schritt([&] {
            // Returning leaves only this step's lambda, so the loop goes on with the next book.
            if (!buch) return;
            const clTitelobjekt* t = Titel.findeZeiger(buch->Symbol);
            // The first loop has already requested this symbol. A book whose title exists but is
            // inactive still needs its own request.
            if (t && t->Aktiv()) return;
            if (const auto anfrage = clLevelIITitel::MakeAktivationString(buch->Symbol))
                SendeKommando(*anfrage + " /actreal /flt");
        });
}

void DeaktiviereAlleTitel() {
    // One command ends the subscriptions at the server. Titles stay active and books stay in their
    // collection, which is what AktiviereAlleTitel later works from.
    schritt([] { SendeKommando("symbolrequest /deactall"); });
}

bool VergleicheKontrakt(const clTitelobjekt& neu, const clTitelobjekt& vorhanden) {
    // ID and file name are not compared: "abc" and "ABC" with the same market and type are one
    // contract, while another type number makes them two.
    return gleichOhneFall(neu.Symbol, vorhanden.Symbol) &&
           neu.BörsenplatzNr == vorhanden.BörsenplatzNr && neu.TypNr == vorhanden.TypNr;
}

// Created at the first call and without a file, which NeueStatusMeldung sets. Since the break
// follows each entry, an unfinished last line in an existing file has to be closed before anything
// is appended.
Statusprotokoll& Protokoll() {
    // Each entry a line ended by CR LF, as in every other edition's log.
    static Statusprotokoll protokoll({}, Protokollgrenzen{300, 280, 1000000, 100000},
                                     Protokollform{.umbruchDavor = false, .gleicheWeglassen = false});
    return protokoll;
}

std::string Protokollpfad() {
    // Worked out on each call, so a later change of Programmordner moves the log with the next
    // message.
    return (Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner)) +
           Protokolldatei;
}

void NeueStatusMeldung(const std::string& text) {
    auto& p = Protokoll();
    if (const std::string pfad = Protokollpfad(); pfad != p.datei()) {
        // Has to come before the new entry is written, or that entry would continue the old last
        // line. It runs on a change of path only, not for each message.
        BeendeAlteLetzteZeile(pfad);
        p.setzeDatei(pfad);
    }
    p.NeueStatusMeldung(text, false);
}

}  // namespace vqx::vodidaz::VodidazModul
