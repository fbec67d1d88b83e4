#include "bis/titel/titeleigenschaften.h"

#include <cmath>
#include <optional>
#include <vector>

#include "bis/handelsplaetze.h"
#include "bis/markttiefe.h"
#include "bis/modul.h"
#include "platform/ansi.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {

// The original's IsNumeric: a number written the German way.
bool numerisch(const std::string& text) {
    double v = 0;
    return leseZahl(text, v);
}

bool usAnStelle(int index) {
    const std::int32_t hp = HandelsplatzAnStelle(index);
    if (hp < 0) return false;
    const clHandelsplatz* v = M::FindeHandelsplatz(hp);
    return v && IstUSTerminmarkt(v->HP_ID);
}

// A strike as the strike field shows it: read back by the number-at-the-start
// rule, so it is written with "." whatever the stored form.
std::string basisText(const Wert& w) {
    if (w.typ() == Wert::Typ::Text) return w.alsText();
    std::string s = zahlText(w.alsDoppel());
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

// A whole number that fits the title key's 16 bits; nullopt otherwise.
std::optional<std::int16_t> sechzehnBit(double x) {
    const double r = rundeHalbGerade(x);
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return static_cast<std::int16_t>(r);
}

// The US month code: the first two characters (a blank added to one), the
// first one's 8-bit code times 256 plus the second's.
std::int32_t usMonatscode(const std::string& monat) {
    std::string a = zuAnsi(monat);
    if (a.size() == 1) a += ' ';
    if (a.size() < 2) return 0;
    return static_cast<unsigned char>(a[0]) * 256 + static_cast<unsigned char>(a[1]);
}

struct Kontrakt {
    Wert verfall, basis;
    double basiswert = 0;
};

// Expiry code and strike for the type and the venue at confirmation.
Kontrakt kodiere(const Titelfelder& f, bool us) {
    Kontrakt k;
    std::int32_t verfall = 0;
    double basis = 0;
    if (f.Typ >= 1) {
        if (us) {
            verfall = usMonatscode(f.Monat);
        } else {
            const auto jahr = static_cast<std::int64_t>(rundeHalbGerade(zahlAmAnfang(f.Jahr)));
            const auto monat = static_cast<std::int64_t>(rundeHalbGerade(zahlAmAnfang(f.Monat)));
            verfall = static_cast<std::int32_t>((jahr % 10) * 12 + monat + (f.Typ == 3 ? 120 : 0));
        }
        if (f.Typ >= 2) basis = zahlAmAnfang(f.Basis);
    }
    k.verfall = Wert::text(std::to_string(verfall));
    k.basiswert = basis;
    if (basis == std::floor(basis) && std::fabs(basis) < 1e9)
        k.basis = Wert::text(std::to_string(static_cast<std::int64_t>(basis)));
    else
        k.basis = Wert::doppel(basis);
    return k;
}

bool meldeFeld(const std::string& feld) {
    ZeigeMeldung("Geben Sie für '" + feld + "' bitte einen gültigen Wert ein.", meldung::OK);
    return false;
}

}  // namespace

bool IstUSTerminmarkt(std::int32_t hp) {
    return hp == 44 || hp == 45 || hp == 49 || hp == 50 || hp == 51;
}

std::int32_t HandelsplatzAnStelle(int index) {
    const auto& alle = M::Handelsplaetze();
    if (index < 0 || static_cast<std::size_t>(index) >= alle.size()) return -1;
    return alle[static_cast<std::size_t>(index)].HP_ID;
}

Titelfelder LeseTitelfelder(const clTitelDef& t, int jahr) {
    Titelfelder f;
    f.Name = t.Name;
    f.WKN = t.WKN;
    f.Ordner = t.Katalog;
    schritt([&] { f.Datei = M::ErmittleDateiname(t, kursart::Bezahlt); });
    schritt([&] {
        const std::string name = M::ErmittleHandelsplatzName(t.Handelsplatz.alsGanz32());
        const auto& alle = M::Handelsplaetze();
        for (std::size_t i = 0; i < alle.size(); ++i)
            if (alle[i].Symbol == name) f.Handelsplatz = static_cast<int>(i);
    });
    schritt([&] {
        if (t.ExpireDatum.alsDoppel() == 0) {
            f.Typ = 0;
            SetzeFelderFuerTyp(f);
            return;
        }
        const std::string code = Hauptmodul::BildeKontraktkennung(
            t.Handelsplatz.alsGanz16(), t.ExpireDatum.alsGanz16(), t.ExpirePreis.alsGanz16());
        const std::string ansi = zuAnsi(code);
        int typ = -1;
        if (!ansi.empty() && ansi[0] == 'F') typ = 1;
        if (!ansi.empty() && ansi[0] == 'C') typ = 2;
        if (!ansi.empty() && ansi[0] == 'P') typ = 3;
        f.Monat = ausAnsi(ansi.size() >= 2 ? ansi.substr(ansi.size() - 2) : ansi);
        const double ziffer = ansi.size() >= 2 ? zahlAmAnfang(ansi.substr(1, 1)) : 0;
        f.Jahr = std::to_string(jahr / 10 * 10 + static_cast<int>(ziffer));
        f.Basis = basisText(t.ExpirePreis);
        if (typ >= 0) {
            f.Typ = typ;
            SetzeFelderFuerTyp(f);
        }
    });
    f.Format256 = t.Format256;
    f.Markttiefe = t.UseMarkttiefe();
    f.Prioritaet = t.BackfillPrioritaet;
    return f;
}

void SetzeFelderFuerTyp(Titelfelder& f) {
    const bool us = usAnStelle(f.Handelsplatz);
    f.MonatAktiv = f.Typ >= 1;
    f.JahrAktiv = f.Typ >= 1 && !us;
    f.BasisAktiv = f.Typ >= 2;
}

bool UebernimmTitelfelder(const std::shared_ptr<clTitelDef>& AktTitel, const Titelfelder& f,
                          const std::function<void(const clTitelDef&)>& zeile) {
    if (!AktTitel) return false;
    const bool us = usAnStelle(f.Handelsplatz);

    // 1. The fields; only the last failing one is named.
    std::string feld;
    // A year of four digits: "1E300" reads as a number too, and no whole number holds it.
    if (f.JahrAktiv) {
        const double jahr = numerisch(f.Jahr) ? zahlAmAnfang(f.Jahr) : 0;
        if (!(jahr >= 2000 && jahr <= 9999)) feld = "Jahr";
    }
    if (f.MonatAktiv) {
        if (us) {
            const std::size_t n = zuAnsi(f.Monat).size();
            if (n < 1 || n > 2) feld = "Monat (US-Terminmarkt!)";
        } else {
            const double m = zahlAmAnfang(f.Monat);
            if (!(numerisch(f.Monat) && m >= 1 && m <= 12)) feld = "Monat";
        }
    }
    const double wkn = zahlAmAnfang(f.WKN);
    if (!(numerisch(f.WKN) && wkn >= 0 && wkn <= 9999999 && wkn == std::floor(wkn))) feld = "WKN";
    if (!feld.empty()) return meldeFeld(feld);

    // The codes enter the title key as 16-bit numbers: what does not fit is
    // refused here, before anything of the title changes.
    const Kontrakt k = kodiere(f, us);
    if (f.Typ >= 1) {
        if (!sechzehnBit(zahlAmAnfang(k.verfall.alsText())))
            return meldeFeld(us ? "Monat (US-Terminmarkt!)" : "Monat");
        if (!sechzehnBit(k.basiswert)) return meldeFeld("Basispreis");
    }

    // 2. The name.
    if (trimme(f.Name).empty()) {
        ZeigeMeldung("Geben Sie bitte auch einen Namen an.", meldung::OK);
        return false;
    }
    // 3. The question.
    if (ZeigeMeldung("Möchten Sie die Verbindungsinformationen für diesen Titel so abspeichern?",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return false;

    // 4, 5. A copy takes the dialog's values.
    auto kopie = std::make_shared<clTitelDef>();
    schritt([&] { kopie->ReadAllPara(AktTitel->WriteAllPara()); });
    kopie->Name = f.Name;
    if (const std::int32_t hp = HandelsplatzAnStelle(f.Handelsplatz); hp >= 0)
        kopie->Handelsplatz = Wert::text(std::to_string(hp));
    kopie->WKN = std::to_string(static_cast<std::int64_t>(wkn));
    if (f.Typ >= 0) {
        kopie->ExpireDatum = k.verfall;
        kopie->ExpirePreis = k.basis;
    }
    kopie->Format256 = f.Format256;
    kopie->BackfillPrioritaet = static_cast<std::int16_t>(f.Prioritaet);
    kopie->UseMarkttiefe(f.Markttiefe);

    // 6. Depth only where the venue has depth fields.
    std::int32_t hp = 0;
    schritt([&] { hp = kopie->Handelsplatz.alsGanz32(); });
    if (f.Markttiefe && !M::Markttiefefelder(hp)) {
        ZeigeMeldung("Für diesen Handelsplatz steht keine Markttiefe zur Verfügung.", meldung::OK);
        return false;
    }

    // 7. The new key; another title's key is refused.
    std::string neu;
    try {
        neu = M::BildeTitelschluessel(ganzzahl32(wkn), ganzzahl16(hp),
                                      ganzzahl16(kopie->ExpireDatum.alsDoppel()),
                                      ganzzahl16(kopie->ExpirePreis.alsDoppel()));
    } catch (const std::exception&) {
        return meldeFeld("Basispreis");
    }
    const std::string alt = AktTitel->TitelIDText();
    if (!gleichOhneFall(neu, alt) && M::Titelsammlung.finde(neu)) {
        ZeigeMeldung("Ein Titel mit dieser Verbindungsinformation ist schon vorhanden!",
                     meldung::OK);
        return false;
    }

    // 8. The live title takes the values under its new key, where it stood.
    schritt([&] { M::Titelsammlung.benenneUm(alt, neu); });
    schritt([&] { AktTitel->ReadAllPara(kopie->WriteAllPara()); });
    AktTitel->TitelID = Wert::text(neu);
    // 9. Subscribed with its new connection.
    if (AktTitel->Aktiv()) schritt([&] { M::InitialisiereDatenstrom({AktTitel}, false); });
    // 10. Its files stay (WKNID is unchanged); their headers are checked again.
    for (std::int32_t kursart = 1; kursart <= 5; ++kursart)
        schritt([&] { AktTitel->PruefeHeader(kursart, "", true); });
    // 11, 12. The manager's row, the title list.
    if (zeile) schritt([&] { zeile(*AktTitel); });
    schritt([] { M::SpeichereTitelliste(); });
    return true;
}

}  // namespace vqx::bis
