#include "foldertree/dirsetter/datenordner.h"

#include "platform/meldung.h"
#include "platform/registry.h"

namespace vqx::dirsetter {

namespace {
constexpr int StilStopp = 16;

std::string& zeileIn(std::array<std::string, Editionen.size()>& zeilen, std::string& gemeinsam, int zeile) {
    if (zeile == GemeinsameZeile) return gemeinsam;
    return zeilen.at(static_cast<std::size_t>(zeile));
}
}  // namespace

void Datenordner::lade() {
    for (std::size_t r = 0; r < Editionen.size(); ++r) {
        try {
            zeilen_[r] = registry::lese(Editionen[r].anwendung, DatenpfadSektion, DatenpfadSchluessel, "");
        } catch (...) {
            zeilen_[r].clear();
        }
    }
    gemeinsamerText_.clear();
    gemeinsam_ = false;
    geaendert_ = false;
}

const std::string& Datenordner::text(int zeile) const {
    if (zeile == GemeinsameZeile) return gemeinsamerText_;
    return zeilen_.at(static_cast<std::size_t>(zeile));
}

void Datenordner::setzeText(int zeile, const std::string& text) {
    std::string& t = zeileIn(zeilen_, gemeinsamerText_, zeile);
    if (t == text) return;
    t = text;
    geaendert_ = true;
}

void Datenordner::setzeStandard(int zeile) {
    zeileIn(zeilen_, gemeinsamerText_, zeile).clear();
    geaendert_ = true;
}

void Datenordner::setzeGemeinsam(bool an) {
    gemeinsam_ = an;
    geaendert_ = true;
}

bool Datenordner::speichere() {
    if (ZeigeSystemMeldung("Sollen die Datenordner jetzt in der Registry gespeichert werden?\r\n"
                           "ACHTUNG: Vergessen Sie nicht, alle geöffneten VQX-Programme zuvor zu beenden "
                           "und bereits vorhandene VQX-Dateien bzw. Unterordner in den neuen Datenordner "
                           "zu verschieben.",
                           meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    std::string misslungen;
    for (std::size_t r = 0; r < Editionen.size(); ++r) {
        const std::string& wert = gemeinsam_ ? gemeinsamerText_ : zeilen_[r];
        bool ok = false;
        try {
            ok = registry::schreibe(Editionen[r].anwendung, DatenpfadSektion, DatenpfadSchluessel, wert);
        } catch (...) {
            ok = false;
        }
        if (!ok) misslungen += std::string(misslungen.empty() ? "" : ", ") + Editionen[r].anwendung;
    }
    // A key that was not written must not be reported as saved: the window
    // keeps its changes, so the user can try again.
    if (!misslungen.empty()) {
        ZeigeSystemMeldung("Die Datenordner folgender VQX-Versionen konnten nicht in der Registry "
                           "gespeichert werden: " + misslungen,
                           meldung::OK + StilStopp);
        return false;
    }
    geaendert_ = false;
    ZeigeSystemMeldung("Die neue Einstellung wurde in der Registry gespeichert.\r\n"
                       "ACHTUNG: Wenn Sie eine frühere Sicherung der Registry wiederherstellen (zum "
                       "Beispiel mit der Systemwiederherstellung von Windows), vergessen Sie nicht, die "
                       "Datenordner von VQX zu überprüfen und gegebenenfalls erneut zu setzen.",
                       meldung::OK);
    return true;
}

bool Datenordner::darfBeenden() const {
    if (!geaendert_) return true;
    return ZeigeSystemMeldung("Das Programm wirklich beenden, ohne die Änderungen zu speichern?",
                              meldung::JaNein) == meldung::ErgebnisJa;
}

}  // namespace vqx::dirsetter
