// DDEModul: the instance, the callback, reading data, error texts and
// lookups; Hauptmodul: the link registry, the link and file helpers, the
// counters, the automatic activation and the shutdown.
#include "dde/modul.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/start.h"
#include "core/statusprotokoll.h"
#include "dde/link/socketdde.h"
#include "dde/vorabstart.h"
#include "dde/zeit.h"
#include "dde/zeitgeber.h"
#include "platform/ansi.h"
#include "platform/meldung.h"
#include "platform/uhr.h"

namespace vqx::dde {

// ---- Link registry ----------------------------------------------------------------------

void Linkregister::melde(const std::string& linktext, const std::string& titel) {
    // The lower-case link text is the key, so "A|B!C" and "a|b!c" share one list. A title already
    // in it, in whatever case, is not added again; otherwise DDERueckruf would hand it every value
    // twice.
    auto& liste = eintraege_[klein(linktext)];
    for (const auto& t : liste)
        if (gleichOhneFall(t, titel)) return;
    liste.push_back(titel);
}

void Linkregister::streiche(const std::string& linktext, const std::string& titel) {
    auto it = eintraege_.find(klein(linktext));
    if (it == eintraege_.end()) return;
    std::erase_if(it->second, [&](const std::string& t) { return gleichOhneFall(t, titel); });
    // An emptied list goes together with its key, so titel() answers null for a link nobody uses
    // any more, and DDERueckruf then declines the data.
    if (it->second.empty()) eintraege_.erase(it);
}

// The pointer leads into the registry itself. A later melde or streiche of the same link can
// change or free the list, so a caller that runs other code while reading it must copy it first.
const std::vector<std::string>* Linkregister::titel(const std::string& linktext) const {
    auto it = eintraege_.find(klein(linktext));
    return it == eintraege_.end() ? nullptr : &it->second;
}

// ---- DDEModul ------------------------------------------------------------------------------

namespace DDEModul {

namespace {
DDESchnittstelle* g_dde = nullptr;
DDESchnittstelle& sockets() {
    static SocketDDE* s = new SocketDDE;  // lives as long as the program
    return *s;
}

// Low byte first: 10 00 reads as 0x0010. It checks no length; the caller must know that two bytes
// are there.
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
}  // namespace

// The choice is made at each call, so a client set by SetzeDDE takes effect at once, and null
// brings back the sockets. Only the pointer is kept: the client must live as long as it is set.
DDESchnittstelle& DDE() { return g_dde ? *g_dde : sockets(); }
void SetzeDDE(DDESchnittstelle* dde) { g_dde = dde; }

std::uint32_t InitialisiereDDE() {
    // Zero means no instance: BeendeDDE and NeuerLauf then have nothing to end.
    DDEInstanz = 0;
    const std::uint32_t ergebnis = DDE().initialisiere(DDEInstanz, &DDERueckruf);
    TabellenFormat = DDE().registriereFormat("XlTable");
    return ergebnis;
}

// Advise data carries topic and item but no server, so the server comes from the conversation's
// handle. The three together form the link text under which LinksAnmelden registered the titles,
// and each title found there then decides by item which of its fields the value belongs to.
std::uint32_t DDERueckruf(std::uint32_t typ, std::uint32_t format, HCONV hconv, std::string_view thema,
                          std::string_view item, std::span<const std::uint8_t> daten) {
    // No exception may leave the callback for the client that called it; a failure is answered
    // with 0, like data nobody wants.
    try {
        if (typ == ddeml::XTYP_DISCONNECT) {
            if (auto c = Hauptmodul::Konversationen.finde(std::to_string(hconv))) c->DDETrennen(true);
            return 0;
        }
        if (typ != ddeml::XTYP_ADVDATA) return 0;
        const std::string server = SucheServerZuKonversation(hconv);
        if (server.empty()) return 0;
        const auto* registriert =
            SucheTitelZuLink(server + "|" + std::string(thema) + "!" + std::string(item));
        if (!registriert) return 0;
        const std::vector<std::string> schluessel = *registriert;  // the registry may change meanwhile
        const std::string itemKlein = klein(item);
        for (const auto& k : schluessel) {
            // A key whose title is gone is passed over; the others still get the
            // value. A title whose links are being started takes it too: a
            // server sends an item's value right after its loop started.
            const auto t = Hauptmodul::Titel.finde(k);
            if (!t || t->AktualisierungsMethode != 0 || !(t->Aktiv || t->Verbindet())) continue;
            // Outside its time window a title loses the value, and its writing to file is switched
            // off with the first one that arrives then.
            if (!t->ImZeitfenster()) {
                if (t->WriteToFile()) t->WriteToFile(false);
                continue;
            }
            const std::string wert = LeseDDEDaten(daten, format);
            // One value feeds at most one field of a title, tried in the order close, volume,
            // date, time. The server and topic are not compared again, since the registry lookup
            // already matched them.
            if (itemKlein == t->CloseLink.itemKlein())
                t->NewClose(wert);
            else if (t->UseVolume && itemKlein == t->VolumeLink.itemKlein())
                t->NewVolume(wert);
            else if (t->UseDate > 0 && itemKlein == t->DateLink.itemKlein())
                t->NewDate(wert);
            else if (t->UseDate > 0 && itemKlein == t->TimeLink.itemKlein())
                t->NewTime(wert);
        }
        // Acknowledged as soon as the link is registered, even when every title passed the value
        // over.
        return ddeml::DDE_FACK;
    } catch (...) {
        return 0;
    }
}

std::string ErmittleDDEFehlertext(std::uint32_t code) {
    using namespace ddeml;
    switch (code) {
        case DMLERR_NO_ERROR:
            return "Kein Fehler aufgetreten.";
        case DMLERR_ADVACKTIMEOUT:
        case DMLERR_DATAACKTIMEOUT:
        case DMLERR_EXECACKTIMEOUT:
        case DMLERR_POKEACKTIMEOUT:
        case DMLERR_UNADVACKTIMEOUT:
            return "Zeitüberschreitung bei einer DDE-Aktion aufgetreten.";
        case DMLERR_BUSY:
            return "Die DDE-Schnittstelle ist mometan überlastet.";
        case DMLERR_DLL_NOT_INITIALIZED:
        case DMLERR_DLL_USAGE:
        case DMLERR_INVALIDPARAMETER:
        case DMLERR_UNFOUNDQUEUE_ID:
            return "Die DDE-Schnittstelle konnte nicht korrekt initialisiert oder angesprochen werden.";
        case DMLERR_LOW_MEMORY:
        case DMLERR_MEMORY_ERROR:
        case DMLERR_SYS_ERROR:
            return "Die DDE-Schnittstelle meldet Probleme mit dem Speicherplatz, den Ressourcen oder dem System.";
        case DMLERR_NOTPROCESSED:
        case DMLERR_POSTMSG_FAILED:
        case DMLERR_REENTRANCY:
            return "Beim Verarbeiten einer DDE-Aktion ist ein Fehler aufgetreten.";
        case DMLERR_NO_CONV_ESTABLISHED:
            return "Es konnte keine Konversation mit dem DDE-Server etabliert werden. Überprüfen Sie bitte, ob "
                   "das Serverprogramm (die Software des Datenlieferanten) gestartet ist.";
        case DMLERR_SERVER_DIED:
            return "Der DDE-Server steht nicht mehr zur Verfügung.";
        // An unlisted code gives an empty text, not a general message.
        default:
            return {};
    }
}

std::string LeseDDEDaten(std::span<const std::uint8_t> daten, std::uint32_t format) {
    // At most Datenpuffer bytes are read, and every length check below works on n, not on the size
    // of the data.
    const std::size_t n = std::min(daten.size(), Datenpuffer);
    if (n < 1) return {};
    const auto* p = daten.data();
    if (format == ddeml::CF_TEXT) {
        const void* null = std::memchr(p, 0, n);
        // The text ends at its first NUL, so bytes behind it are dropped; without a NUL all n
        // bytes count.
        const std::size_t laenge = null ? std::size_t(static_cast<const std::uint8_t*>(null) - p) : n;
        return ausAnsi(std::string_view(reinterpret_cast<const char*>(p), laenge));
    }
    // A table block of one row and one column.
    if (n < 12 || le16(p) != 0x0010 || le16(p + 4) != 1 || le16(p + 6) != 1) return {};
    // The word at offset 8 tells how to read the cell, whose content starts at offset 12: 1 is a
    // double, 2 a text led by its length byte. Other kinds give an empty text.
    switch (le16(p + 8)) {
        case 1: {
            // 12 bytes before the cell and 8 for the double make 20.
            if (n < 20) return {};
            double wert = 0;
            // Copied rather than read through a cast pointer, because the bytes need not be
            // aligned for a double.
            std::memcpy(&wert, p + 12, 8);
            return ZahlAlsOrtstext(wert, Hauptmodul::Trennzeichen);
        }
        case 2: {
            // The length byte is the block's 13th: a block of 12 has no cell.
            if (n < 13) return {};
            // Only the bytes the block holds: nothing of an earlier value.
            const std::size_t laenge = std::min<std::size_t>(p[12], n - 13);
            return ausAnsi(std::string_view(reinterpret_cast<const char*>(p + 13), laenge));
        }
        default:
            return {};
    }
}

// Conversations are kept under their handle written as a decimal number. An unknown handle gives
// an empty name, on which DDERueckruf drops the data.
std::string SucheServerZuKonversation(HCONV hconv) {
    const auto c = Hauptmodul::Konversationen.finde(std::to_string(hconv));
    return c ? c->IDServer : std::string();
}

const std::vector<std::string>* SucheTitelZuLink(const std::string& linktext) {
    return Hauptmodul::Links.titel(linktext);
}

std::shared_ptr<clDDEConvObjekt> SucheKonversation(const DDELink& link) {
    for (const auto& c : Hauptmodul::Konversationen.reihe())
        if (c->IDServer == link.server() && c->IDTopic == link.thema()) return c;
    return nullptr;
}

}  // namespace DDEModul

// ---- Hauptmodul ---------------------------------------------------------------------------------

namespace Hauptmodul {

std::string Zeilenschluessel(const std::string& wkn) { return "Key-" + wkn; }

void SetzeZeilentext(const std::string& wkn, int spalte, const std::string& text) {
    schritt([&] {
        if (Anzeige.SetzeZeilentext) Anzeige.SetzeZeilentext(Zeilenschluessel(wkn), spalte, text);
    });
}

void Statuszeile(const std::string& text) {
    schritt([&] {
        if (Statusausgabe)
            Statusausgabe(text);
        else
            std::fprintf(stderr, "%s\n", Einzeilig(text).c_str());
    });
}

void InfoAktualisieren() {
    schritt([] {
        if (Anzeige.InfoAktualisieren) Anzeige.InfoAktualisieren();
    });
}

bool PruefeFreienSpeicher(std::int32_t grenzeKB) {
    // A FreierSpeicher that is set replaces the disk check entirely; NeuerLauf removes it again.
    if (FreierSpeicher) return FreierSpeicher(grenzeKB);
    return start::PruefeFreienSpeicher(Datenordner, grenzeKB);
}

std::string Laufwerkstext() { return start::OhneEndtrenner(Datenordner); }

// A link without a usable text is passed over silently. A standard exception ends here as a
// message, so TitelAnmelden goes on with the title's remaining links.
void LinksAnmelden(const std::string& titel, const DDELink& link) {
    try {
        const std::string text = BildeLinktext(link);
        if (!text.empty()) Links.melde(text, titel);
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
}

void LinksAbmelden(const std::string& titel, const DDELink& link) {
    try {
        const std::string text = BildeLinktext(link);
        if (!text.empty()) Links.streiche(text, titel);
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
}

namespace {
// Registering and removing walk the same links by the same flags. A title must therefore be
// removed before its links or Use flags change, or its old entries stay in the registry.
template <class F>
void jederGenutzteLink(const clDDETitelObjekt& t, F&& f) {
    f(t.CloseLink);
    if (t.UseVolume) f(t.VolumeLink);
    if (t.UseDate != 0) f(t.DateLink);
    if (t.UseTime) f(t.TimeLink);
}
}  // namespace

void TitelAnmelden(const clDDETitelObjekt& titel) {
    jederGenutzteLink(titel, [&](const DDELink& l) { LinksAnmelden(titel.TitelWKN, l); });
}

void TitelAbmelden(const clDDETitelObjekt& titel) {
    jederGenutzteLink(titel, [&](const DDELink& l) { LinksAbmelden(titel.TitelWKN, l); });
}

std::string BildeLinktext(const DDELink& link) {
    if (!link.istFeld()) return {};
    std::string text = link.server() + "|" + link.thema() + "!" + link.item();
    // Three empty parts leave just "|!", two characters, which counts as no link.
    return text.size() <= 2 ? std::string() : text;
}

// Only the first separator of each kind splits: "A|B!C!D" gives A, B and "C!D". Without a "!" the
// rest is dropped, so "A|B" keeps only the server A.
DDELink ZerlegeLink(std::string_view text) {
    std::string server, rest(text);
    if (const auto strich = text.find('|'); strich != std::string_view::npos) {
        server = std::string(text.substr(0, strich));
        rest = std::string(text.substr(strich + 1));
    }
    std::string thema, item;
    if (const auto ausruf = rest.find('!'); ausruf != std::string::npos) {
        thema = rest.substr(0, ausruf);
        item = rest.substr(ausruf + 1);
    }
    return DDELink::aus(server, thema, item);
}

std::string BildeConvKey(std::string_view server, std::string_view topic) {
    // Upper case makes the key the same for every spelling: "Prog" with "Kurs" and "PROG" with
    // "kurs" both give "PROG|KURS".
    return gross(std::string(server) + "|" + std::string(topic));
}

// The test is opening for reading, so a file this user may not read counts as missing.
bool DateiExistiert(const std::string& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool IstGueltigerDateiname(std::string_view text) {
    if (text.empty() || text == "." || text == "..") return false;
    std::size_t zeichen = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "ä" is two bytes
        // but one character, so the limit of 68 is in characters, not bytes.
        if ((c & 0xC0) != 0x80) ++zeichen;  // a character starts here
        if (c < 0x20 || c == 0x7F) return false;
        // strchr also finds the NUL that ends its own string, hence the extra test of c.
        if (std::strchr("><*:/\\|?\"", c) && c != 0) return false;
    }
    return zeichen <= 68;
}

// No separator is added here, so Datenordner must already end with one; the same holds for
// Programmordner below.
std::string Tickdateipfad(const std::string& wkn) { return Datenordner + wkn + ".VQX"; }

std::string Titellistenpfad() {
    // With no Programmordner the path is relative to the current directory.
    return (Programmordner.empty() ? std::string() : Programmordner) + "RealtimeDef.Dat";
}

Hauptzeitgeber& Zeitgeber() {
    static Hauptzeitgeber* z = new Hauptzeitgeber;  // the window's timer, for the life of the program
    return *z;
}

void AutoAktivierungsVersuch() {
    try {
        // Too little space ends the attempt before it is counted. A check that throws does not:
        // the attempt then goes on as if there were room.
        if (!PruefeFreienSpeicher(1000)) return;
    } catch (...) {
    }
    ++Aktivierungsversuche;
    // All due titles in one round: their advise links are asked on side
    // connections first, so one whose server does not answer holds no other
    // title and puts no conversation's own connection out of step.
    std::vector<Verbindeauftrag> faellig;
    for (const auto& t : Titel.reihe())
        if (Titel.haelt(t) && !t->Aktiv && !t->Verbindet() && t->AutomatischerVersuchFaellig())
            faellig.push_back({t, true});
    if (!faellig.empty() && !DDEEndet) schritt([&] { VerbindeTitel(faellig, false); });
    // Read again after the round: if BeendeDDE has set it meanwhile, the display is left alone.
    if (DDEEndet) return;
    InfoAktualisieren();
}

// The order matters. The flag comes first so that no automatic attempt connects anything more, the
// title list is saved while the titles are still there, the conversations are cut while the
// instance still exists, and the instance goes last.
void BeendeDDE() {
    auto sanduhr = [](bool an) {
        schritt([&] {
            if (Anzeige.Sanduhr) Anzeige.Sanduhr(an);
        });
    };
    DDEEndet = true;
    sanduhr(true);
    schritt([] { Zeitgeber().stoppe(); });
    // A start that ends before its titles are loaded keeps the user's file.
    if (!TitellisteLaedt) schritt([] { SpeichereTitelliste(); });
    schritt([] {
        // A copy is walked from its end, so a conversation that leaves the collection while it is
        // cut does not disturb the loop.
        auto alle = Konversationen.reihe();
        for (auto it = alle.rbegin(); it != alle.rend(); ++it) schritt([&] { (*it)->DDETrennen(false); });
    });
    schritt([] {
        for (const auto& t : Titel.leere()) schritt([&] { t->Freigeben(); });
        Konversationen.leere();
        Links.leere();
    });
    schritt([&] {
        if (DDEModul::DDEInstanz == 0) return;
        const bool gut = DDEModul::DDE().beende(DDEModul::DDEInstanz);
        // Cleared even when ending failed, so a second call does not try to end the same instance
        // again.
        DDEModul::DDEInstanz = 0;
        if (!gut) {
            // The hourglass goes before the message appears, not only at the end.
            sanduhr(false);
            ZeigeSystemMeldung(
                "Die DDE-Anmeldung konnte nicht korrekt beendet werden! Ein Neustart des Systems ist empfehlenswert.");
        }
    });
    sanduhr(false);
}

// Puts the shared state back to its start values for another run in the same process. Unlike
// BeendeDDE it saves no title list and does not call DDETrennen.
void NeuerLauf() {
    Zeitgeber().stoppe();
    Zeitgeber().Ticknummer = 0;
    Zeitgeber().LetztePlattenpruefung = 0;
    // Let go without a word to the servers: the client of the last test may be gone.
    for (const auto& t : Titel.leere()) {
        // Cleared before Freigeben, so that the title no longer counts as active when it is let
        // go.
        t->Aktiv = t->CloseAktiv = t->VolumeAktiv = t->DateAktiv = t->TimeAktiv = false;
        t->Freigeben();
    }
    for (const auto& c : Konversationen.leere()) c->hconv = 0;
    Links.leere();
    if (DDEModul::DDEInstanz != 0) schritt([] { DDEModul::DDE().beende(DDEModul::DDEInstanz); });
    DDEModul::DDEInstanz = 0;
    DDEModul::TabellenFormat = 0;
    // Only after the instance has ended: with the client already removed, DDE() would send beende
    // to the sockets instead of the client that gave the instance.
    DDEModul::SetzeDDE(nullptr);
    Trennzeichen = {};
    KeineBeendenFrage = false;
    AutoAktivierungsIntervall = 0;
    LetzterAktivierungsversuch = 0;
    Aktivierungsversuche = 0;
    Datensaetze = 0;
    Anzeige = {};
    Statusausgabe = nullptr;
    FreierSpeicher = nullptr;
    TitellisteNichtGeladen = false;
    TitellisteLaedt = false;
    // Left true by an earlier BeendeDDE, this would keep AutoAktivierungsVersuch from connecting
    // any title in the new run.
    DDEEndet = false;
}

}  // namespace Hauptmodul

}  // namespace vqx::dde
