#include "core/statusprotokoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/uhr.h"

namespace vqx {

std::string Einzeilig(std::string_view t) {
    std::string r;
    r.reserve(t.size());
    const auto byte = [&](std::size_t i) {
        return i < t.size() ? static_cast<unsigned char>(t[i]) : 0u;
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        const unsigned c = byte(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && byte(i + 1) == '\n') ++i;
            r += ' ';
        } else if (c < 0x20 || c == 0x7f) {
            r += '?';
        } else if (c == 0xc2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f) {
            r += '?';  // U+0080..U+009F
            ++i;
        } else if (c == 0xe2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xa8 || byte(i + 2) == 0xa9)) {
            r += ' ';  // U+2028, U+2029
            i += 2;
        } else {
            r += t[i];
        }
    }
    return r;
}

Statusprotokoll::Statusprotokoll(std::string dateipfad, Protokollgrenzen grenzen,
                                 Protokollform form)
    : datei_(std::move(dateipfad)), grenzen_(grenzen), form_(form) {}

void Statusprotokoll::NeueStatusMeldung(const std::string& meldung, bool fett) { eintragen(meldung, fett, false); }

void Statusprotokoll::NeueZaehlmeldung(const std::string& meldung) { eintragen(meldung, false, true); }

void Statusprotokoll::eintragen(const std::string& meldung, bool fett, bool zaehlt) {
    const std::string text = Einzeilig(meldung);
    double jetzt = oleJetzt();
    std::string zeit = datumText(jetzt) + " " + zeitText(jetzt);
    std::string zeile = zeit + ": " + text;
    if (form_.gleicheWeglassen) {
        // A repeated error says nothing new; a repeated count does.
        if (zeile == letzteZeile_ && !zaehlt) return;
        letzteZeile_ = zeile;
    }

    if (liste_) {
        try {
            if (liste_->Zeilenzahl() > grenzen_.listeMax)
                while (liste_->Zeilenzahl() >= grenzen_.listeRest) liste_->EntferneErsteZeile();
            liste_->FuegeZeileAn(zeit, text, fett);
        } catch (...) {
            // The list is a view; the file below still gets the entry.
        }
    }
    if (!datei_.empty()) schreibeDatei(zeile);
}

// Einzeilig masked the control characters in their UTF-8 bytes; zuAnsi
// decodes only the shortest form of a character (anything else becomes '?'),
// so no control byte reaches the file that was not one of those forms.
void Statusprotokoll::schreibeDatei(const std::string& zeile) {
    std::string eintrag = form_.umbruchDavor ? "\r\n" + zuAnsi(zeile) : zuAnsi(zeile) + "\r\n";
    int fd = ::open(datei_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // the entry reaches only the list
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= grenzen_.dateiMax) {
        ssize_t geschrieben = ::write(fd, eintrag.data(), eintrag.size());
        if (geschrieben > 0 && static_cast<std::size_t>(geschrieben) < eintrag.size())
            ::ftruncate(fd, st.st_size);  // no half line at the end of the log
        ::close(fd);
        return;
    }

    // Cut: keep the text behind the first line end at or after (length - rest),
    // and replace the file in one step, so a crash never loses the log. Only
    // that tail is read, however long the file has grown.
    const std::uint64_t laenge = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t rest =
        static_cast<std::uint64_t>(std::max<std::int64_t>(grenzen_.dateiRest, 0));
    // The 1-based position (length - rest) as an index.
    const std::uint64_t ab = laenge > rest ? laenge - rest - 1 : 0;
    std::string ende(static_cast<std::size_t>(laenge - ab), '\0');
    const ssize_t gelesen = io::lese(fd, ende.data(), ende.size(), static_cast<off_t>(ab));
    ::close(fd);
    if (gelesen < 0) return;
    ende.resize(static_cast<std::size_t>(gelesen));
    std::string behalten;
    // Without a line end in the tail, the tail from its second character:
    // the log still shrinks to about `rest`.
    if (auto p = ende.find("\r\n"); p != std::string::npos)
        behalten = ende.substr(p + 2);
    else
        behalten = ende.size() > 1 ? ende.substr(1) : std::string();
    schreibeAtomar(datei_, behalten + eintrag);
}

}  // namespace vqx
