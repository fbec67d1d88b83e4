#include "core/statusprotokoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/uhr.h"

namespace vqx {

Statusprotokoll::Statusprotokoll(std::string dateipfad, Protokollgrenzen grenzen)
    : datei_(std::move(dateipfad)), grenzen_(grenzen) {}

void Statusprotokoll::NeueStatusMeldung(const std::string& text, bool fett) {
    double jetzt = oleJetzt();
    std::string zeit = datumText(jetzt) + " " + zeitText(jetzt);
    std::string zeile = zeit + ": " + text;
    if (zeile == letzteZeile_) return;
    letzteZeile_ = zeile;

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

void Statusprotokoll::schreibeDatei(const std::string& zeile) {
    std::string eintrag = zuAnsi(zeile) + "\r\n";
    int fd = ::open(datei_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // the entry reaches only the list
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= grenzen_.dateiMax) {
        ssize_t geschrieben = ::write(fd, eintrag.data(), eintrag.size());
        if (geschrieben > 0 && static_cast<std::size_t>(geschrieben) < eintrag.size())
            ::ftruncate(fd, st.st_size);  // no half line at the end of the log
        ::close(fd);
        return;
    }
    ::close(fd);

    // Cut: keep the text behind the first line end at or after (length - rest),
    // and replace the file in one step, so a crash never loses the log.
    auto inhalt = leseDatei(datei_);
    if (!inhalt) return;
    std::size_t ab = inhalt->size() > static_cast<std::size_t>(grenzen_.dateiRest)
                         ? inhalt->size() - static_cast<std::size_t>(grenzen_.dateiRest) - 1
                         : 0;  // the 1-based position (length - rest) as an index
    std::string rest;
    if (auto p = inhalt->find("\r\n", ab); p != std::string::npos)
        rest = inhalt->substr(p + 2);
    else
        rest = inhalt->size() > 1 ? inhalt->substr(1) : std::string();
    schreibeAtomar(datei_, rest + eintrag);
}

}  // namespace vqx
