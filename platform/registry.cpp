/*
 * Keeps settings as one INI file per application in the folder that ordner() names. Reads take no
 * lock. Changes to keys run through aendere, which locks the application, reads its file afresh,
 * lets a callback build the new text and writes that back. The callback returns nullopt when the
 * file can stay as it is, which counts as success.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/dateien.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vqx::registry {
namespace {

// The name becomes part of a file name, so a slash would lead out of the folder. The explicit
// length 4 is needed because the literal contains a NUL, which would otherwise end it after the
// slash.
bool gueltigeApp(std::string_view app) {
    return !app.empty() && app != "." && app != ".." &&
           app.find_first_of(std::string_view("/\0\r\n", 4)) == std::string_view::npos;
}

// Refuses what a line of "key=value" cannot hold: a line break would start a new line, "=" in the
// key would move the split, and a leading "[" would look like a section. The value itself may
// contain "=".
bool darstellbar(std::string_view sektion, std::string_view schluessel, std::string_view wert) {
    auto umbruch = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
    std::string_view schl = ini::detail::trimmeRaum(schluessel);
    return !umbruch(sektion) && !umbruch(schluessel) && !umbruch(wert) &&
           schl.find('=') == std::string_view::npos && (schl.empty() || schl.front() != '[');
}

// The application's file; an existing file under another spelling of the
// name is the same application.
std::string dateiPfad(const std::string& ordner, std::string_view app) {
    std::string name = std::string(app) + ".ini";
    if (auto vorhanden = findeEintragOhneFall(ordner, name)) return ordner + *vorhanden;
    return ordner + name;
}

// Holds the exclusive lock of one application against other writers (in this
// and in other processes) for its lifetime.
class Schreibsperre {
public:
    Schreibsperre(const std::string& ordner, std::string_view app) {
        // The lower-case name gives all spellings of an application the same lock. The file is
        // left in place: were it deleted, one writer could hold the old file while another locks a
        // new one.
        std::string pfad = ordner + "." + klein(app) + ".lock";
        fd_ = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        // Waits until the other holder is done; a signal that interrupts the wait is no failure,
        // so it tries again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                // Keeps the destructor from closing the descriptor twice and makes gehalten()
                // report the failure.
                fd_ = -1;
                return;
            }
        }
    }
    ~Schreibsperre() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    // A copy would close the same descriptor a second time.
    Schreibsperre(const Schreibsperre&) = delete;
    Schreibsperre& operator=(const Schreibsperre&) = delete;
    bool gehalten() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The file's content; empty when it does not exist, nullopt when it exists
// but cannot be read.
std::optional<std::string> leseInhalt(const std::string& pfad) {
    if (auto inhalt = leseDatei(pfad)) return inhalt;
    struct stat st;
    // lstat also finds a symbolic link whose target is missing, so that counts as unreadable and
    // not as empty.
    if (::lstat(pfad.c_str(), &st) == 0) return std::nullopt;
    return std::string();
}

// The callback must not call schreibe or loesche for the same application: a second lock opens its
// own descriptor and would wait for the first forever.
template <class Aenderung>
bool aendere(std::string_view app, Aenderung aenderung) {
    if (!gueltigeApp(app)) return false;
    std::string dir = ordner();
    std::error_code ec;
    // The error is not looked at here; without the folder the lock file cannot be opened, and the
    // call fails there.
    std::filesystem::create_directories(dir, ec);
    Schreibsperre sperre(dir, app);
    if (!sperre.gehalten()) return false;
    // Read again under the lock: another process may have written meanwhile.
    std::string pfad = dateiPfad(dir, app);
    auto inhalt = leseInhalt(pfad);
    // An unreadable file is not treated as empty, or the write below would replace its settings
    // with just the new one.
    if (!inhalt) return false;
    std::optional<std::string> neu = aenderung(*inhalt);
    if (!neu) return true;  // nothing to change
    return schreibeAtomar(pfad, *neu);
}

}  // namespace

// An empty variable counts as unset. The result has to end in a slash, as callers append file
// names directly.
std::string ordner() {
    if (const char* d = std::getenv("VQX_REGISTRY_DIR"); d && *d) return mitTrenner(d);
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return mitTrenner(x) + "vqx-registry/";
    const char* home = std::getenv("HOME");
    return mitTrenner(home && *home ? home : ".") + ".config/vqx-registry/";
}

std::string lese(std::string_view app, std::string_view sektion, std::string_view schluessel,
                 std::string_view vorgabe) {
    if (!gueltigeApp(app)) return std::string(vorgabe);
    auto inhalt = leseDatei(dateiPfad(ordner(), app));
    if (!inhalt) return std::string(vorgabe);
    auto s = ini::detail::suche(*inhalt, sektion, schluessel, false);
    // A key stored with an empty value returns that empty text, not the default.
    return s.schluesselGefunden ? std::string(s.wertRoh) : std::string(vorgabe);
}

bool schreibe(std::string_view app, std::string_view sektion, std::string_view schluessel,
              std::string_view wert) {
    if (!darstellbar(sektion, schluessel, wert)) return false;
    std::string_view sek = ini::detail::trimmeRaum(sektion);
    std::string_view schl = ini::detail::trimmeRaum(schluessel);
    return aendere(app, [&](const std::string& inhalt) -> std::optional<std::string> {
        auto s = ini::detail::suche(inhalt, sek, schl, false);
        // An unchanged value leaves the file untouched.
        if (s.schluesselGefunden && s.wertRoh == wert) return std::nullopt;
        return ini::detail::setze(inhalt, s, sek, schl, wert, "\n");
    });
}

bool loesche(std::string_view app, std::string_view sektion, std::string_view schluessel) {
    // Nothing to delete needs no lock and no write (and works in a folder
    // that cannot be written).
    if (gueltigeApp(app)) {
        // An unreadable file falls through to aendere, which then reports the failure.
        auto inhalt = leseInhalt(dateiPfad(ordner(), app));
        if (inhalt && !ini::detail::suche(*inhalt, sektion, schluessel, false).schluesselGefunden)
            return true;
    }
    return aendere(app, [&](const std::string& inhalt) -> std::optional<std::string> {
        // Searched again, because the first look was without the lock and the text may have
        // changed since.
        auto s = ini::detail::suche(inhalt, sektion, schluessel, false);
        if (!s.schluesselGefunden) return std::nullopt;
        return ini::detail::entferne(inhalt, s);
    });
}

bool nurFuerBenutzer(std::string_view app) {
    if (!gueltigeApp(app)) return false;
    const std::string dir = ordner();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string pfad = dateiPfad(dir, app);
    // Creates a missing file empty; without O_TRUNC an existing one keeps its content.
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only to a new file, so an existing one is narrowed here.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

}  // namespace vqx::registry
