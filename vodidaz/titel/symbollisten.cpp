/*
 * Turns the server's list file and the built-in lists into markets, requests master data for the
 * symbols of the chosen market and makes titles from the answers. Starten reads the file and fills
 * market 0; FuelleMarkt sends requests while events run, Zeitgeber_Timer drains the feed into
 * WerteSymbolantwortAus, and Okay turns the ticked markets' answers into titles. maerkte_,
 * antworten_ and angehakt_ share one index. Events run in the middle of a batch may close or
 * destroy the builder, so the sending code checks geschlossen_ and a copy of lebt_ before it goes
 * on.
 */
#include "vodidaz/titel/symbollisten.h"

#include <algorithm>

#include "core/dateinamen.h"
#include "feedlink/feedlink.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {

// The value of a "key=value" line: after the first "=", or the whole line.
std::string_view symbollistenWert(std::string_view zeile) {
    // Cut at the first sign only, so "a=b=c" gives "b=c". The result is a view, not a copy, so the
    // line's text must outlive it.
    const std::size_t gleich = zeile.find('=');
    if (gleich != std::string_view::npos) zeile.remove_prefix(gleich + 1);
    return trimmeLeer(zeile);
}

bool symbollistenAbschnittsende(std::string_view zeile) { return zeile.empty() || zeile.front() == '['; }

// A symbol that would add parameters of its own to the request.
bool symbollistenTrenntKommando(std::string_view symbol) {
    return std::any_of(symbol.begin(), symbol.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
    });
}

Symbolmarkt symbollistenMarkt(const char* name, std::initializer_list<const char*> stamm,
                              const char* endung) {
    Symbolmarkt m{name, {}};
    for (const char* s : stamm) m.symbole.push_back(std::string(s) + endung);
    return m;
}

std::string symbollistenPfad() {
    const std::string ordner = M::Programmordner.empty() ? programmOrdner() : mitTrenner(M::Programmordner);
    const auto name = findeEintragOhneFall(ordner, M::Symbollistendatei);
    return ordner + (name ? *name : std::string(M::Symbollistendatei));
}

}  // namespace

Symbollistentext::Symbollistentext(std::string_view text)
    // Far beyond the file's bound: what would not fit four bytes is not read.
    : text_(text.substr(0, std::min<std::size_t>(text.size(), UINT32_MAX - 2))) {
    std::size_t n = 2;
    for (std::size_t p = text_.find("\r\n"); p != std::string_view::npos; p = text_.find("\r\n", p + 2)) ++n;
    anfaenge_.reserve(n);
    anfaenge_.push_back(0);
    for (std::size_t p = text_.find("\r\n"); p != std::string_view::npos; p = text_.find("\r\n", p + 2))
        anfaenge_.push_back(static_cast<std::uint32_t>(p + 2));
    anfaenge_.push_back(static_cast<std::uint32_t>(text_.size() + 2));
}

namespace VodidazModul {

std::string ErmittleQuoteSpeedSymbol(std::string_view name) {
    // The unsigned cast makes bytes from 128 up count as 97 or more, so a non-ASCII letter also
    // places the point. Digits and capitals lie below: "DX0Yex" becomes "DX0Y.ex", while "ABC"
    // yields nothing and is skipped by the section reader.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) >= 97)
            return std::string(name.substr(0, i)) + "." + std::string(name.substr(i));
    return {};
}

Symbolabschnitte SymbollistenAbschnitte(const Symbollistenzeilen& zeilen,
                                        const std::unordered_set<std::string_view>& namen) {
    Symbolabschnitte abschnitte;
    for (std::size_t i = 1; i < zeilen.anzahl(); ++i) {
        const std::string_view z = zeilen.zeile(i);
        if (z.size() < 2 || z.front() != '[' || z.back() != ']') continue;
        const std::string_view name = z.substr(1, z.size() - 2);
        // The keys are views into the lines, so the map must not outlive them. Names are compared
        // with case, and one that heads several sections gathers all their line numbers.
        if (namen.count(name)) abschnitte[name].push_back(i);
    }
    return abschnitte;
}

void LeseSymbolabschnitt(std::vector<std::string>& ziel, const Symbollistenzeilen& zeilen,
                         const Symbolabschnitte& abschnitte, std::string_view abschnitt,
                         const Symbollistengrenzen& grenzen, Symbollistenbericht* bericht,
                         std::size_t frei) {
    const auto kopf = abschnitte.find(abschnitt);
    if (kopf == abschnitte.end()) return;
    std::size_t gezaehlt = 0;
    bool gekappt = false;
    for (const std::size_t anfang : kopf->second) {
        for (std::size_t i = anfang + 1; i < zeilen.anzahl(); ++i) {
            const std::string_view z = zeilen.zeile(i);
            if (symbollistenAbschnittsende(z)) break;
            // Over-long lines were counted once when the markets were listed.
            if (z.size() > grenzen.zeilenlaenge) continue;
            std::string symbol = ErmittleQuoteSpeedSymbol(symbollistenWert(z));
            if (symbol.empty()) continue;
            if (symbollistenTrenntKommando(symbol)) {
                if (bericht) ++bericht->unsichereSymbole;
                continue;
            }
            // Past a limit the loop goes on instead of leaving, so symbols with blanks are still
            // counted for the report. The market's own limit is tested first: when both are
            // reached at once, the market counts as cut and zuvieleSymbole is not set here.
            if (gezaehlt == grenzen.symboleJeMarkt) {
                gekappt = true;
                continue;
            }
            if (gezaehlt == frei) {
                if (bericht) bericht->zuvieleSymbole = true;
                continue;
            }
            ++gezaehlt;
            ziel.push_back(std::move(symbol));
        }
    }
    if (gekappt && bericht) ++bericht->gekappteMaerkte;
}

std::vector<Symbolmarkt> SatDataIniAuswerten(std::string_view datei, const Symbollistengrenzen& grenzen,
                                             Symbollistenbericht* bericht) {
    // The markets returned own their names and symbols, so the converted text may end with this
    // call although the evaluation works on views into it.
    const std::string text = ausAnsi(datei);
    return SatDataIniAuswerten(Symbollistentext(text), grenzen, bericht);
}

std::vector<Symbolmarkt> SatDataIniAuswerten(const Symbollistenzeilen& zeilen, const Symbollistengrenzen& grenzen,
                                             Symbollistenbericht* bericht) {
    Symbollistenbericht eigener;
    Symbollistenbericht& b = bericht ? *bericht : eigener;
    const std::size_t n = zeilen.anzahl();
    for (std::size_t i = 1; i < n; ++i)
        if (zeilen.zeile(i).size() > grenzen.zeilenlaenge) ++b.langeZeilen;

    // The entries of the list first (at most `maerkte`), so that only their
    // sections are looked for.
    std::vector<std::string_view> eintraege;
    bool weitere = false;  // entries past `maerkte`
    std::size_t i = 1;
    while (i < n && zeilen.zeile(i) != "[MultiTableList]") ++i;
    // Steps past the heading. Without one, i is already n, so the loop is skipped and no market
    // results.
    for (++i; i < n; ++i) {
        const std::string_view z = zeilen.zeile(i);
        if (symbollistenAbschnittsende(z)) break;
        if (z.size() > grenzen.zeilenlaenge) continue;
        // Tested before adding, so exactly 500 entries under the default limits raise no flag; the
        // 501st sets it and ends the list.
        if (eintraege.size() == grenzen.maerkte) {
            weitere = true;
            break;
        }
        eintraege.push_back(symbollistenWert(z));
    }
    std::unordered_set<std::string_view> namen;
    for (const std::string_view name : eintraege)
        if (name.size() <= grenzen.namenslaenge) namen.insert(name);
    const Symbolabschnitte abschnitte = SymbollistenAbschnitte(zeilen, namen);

    std::vector<Symbolmarkt> maerkte;
    // Names looked up so far, and whether their sections held symbols: a
    // name again reads nothing again.
    std::unordered_map<std::string_view, bool> gesehen;
    std::size_t symbole = 0;  // of all markets kept
    for (const std::string_view name : eintraege) {
        if (name.size() > grenzen.namenslaenge) {
            ++b.langeNamen;
            continue;
        }
        // A name seen before is not read again. With the list A, B, A, the second A ends the
        // listing if A held symbols and is skipped if it held none.
        const auto [frueher, neu] = gesehen.try_emplace(name, false);
        Symbolmarkt m{std::string(name), {}};
        if (neu) {
            // The last argument is what is left of the total: with 99998 kept of 100000 it is 2.
            // The min keeps the unsigned subtraction from wrapping.
            LeseSymbolabschnitt(m.symbole, zeilen, abschnitte, name, grenzen, &b,
                                grenzen.symbole - std::min(symbole, grenzen.symbole));
            frueher->second = !m.symbole.empty();
        }
        if (!frueher->second) continue;
        // Sections are matched with case but market names without, so "DAX" after "Dax" counts as
        // a double although it was read as a new name.
        const bool doppelt = !neu || std::any_of(maerkte.begin(), maerkte.end(), [&](const Symbolmarkt& x) {
            return gleichOhneFall(x.name, m.name);
        });
        if (doppelt) {
            b.doppelterMarkt = true;
            return maerkte;
        }
        symbole += m.symbole.size();
        maerkte.push_back(std::move(m));
    }
    b.zuvieleMaerkte = weitere;
    return maerkte;
}

std::vector<Symbolmarkt> EingebauteSymbollisten() {
    std::vector<Symbolmarkt> listen;
    Symbolmarkt kreuz{"Cross Rates", {}};
    static constexpr const char* Waehrungen[] = {"EUR", "USD", "AUD", "CHF", "JPY", "CAD"};
    // Every ordered pair of two different currencies: 6 * 5 = 30 symbols, from "EURUSDCOMP.fx" on.
    // The string_view makes this a comparison of text, not of pointers.
    for (const char* a : Waehrungen)
        for (const char* b : Waehrungen)
            if (std::string_view(a) != b)
                kreuz.symbole.push_back(std::string(a) + b + "COMP.fx");
    listen.push_back(std::move(kreuz));
    listen.push_back(symbollistenMarkt(
        "EUREX Futures", {"DX", "EX", "FTDX", "FVDX", "FVSX", "F2MX", "EU", "BL", "BE", "BX", "BZ"}, "0Y.ex"));
    listen.push_back(symbollistenMarkt(
        "CBOT Futures", {"DJ", "FF", "NI", "O", "RR", "SM", "BO", "S", "TY", "TU", "FV", "US", "W"}, "0Y.cb"));
    listen.push_back(symbollistenMarkt("CME Futures",
                                       {"DB", "EY", "EL", "FC", "PB", "LH", "LC", "LB", "DA", "DK", "NF",
                                        "ND", "NK", "RL", "SP", "MD", "@ES", "@NQ", "@NQC", "EED"},
                                       "0Y.cm"));
    listen.push_back(symbollistenMarkt(
        "NYMEX Futures", {"SC", "HC", "NG", "PA", "PL", "CJ", "KT", "TT", "FJ"}, "0Y.nm"));
    return listen;
}

}  // namespace VodidazModul

// ---- The builder ------------------------------------------------------------------------

bool Symbollistenaufbau::fuegeMarktAn(Symbolmarkt markt) {
    // The three vectors grow together and before the window is told, so index n is valid in each
    // of them when MarktZugefuegt runs.
    for (const auto& m : maerkte_)
        if (gleichOhneFall(m.name, markt.name)) return false;
    maerkte_.push_back(std::move(markt));
    antworten_.emplace_back();
    angehakt_.push_back(false);
    ansicht_.MarktZugefuegt(maerkte_.size() - 1, maerkte_.back().name);
    return true;
}

bool Symbollistenaufbau::Starten() {
    // The flag is set before the file is read or a message shown, so a second activation meanwhile
    // stops here. It gets false as well, so false alone does not mean that no market was found.
    if (gestartet_) return false;
    gestartet_ = true;
    const Symbollistengrenzen grenzen;
    const std::string pfad = symbollistenPfad();
    std::string inhalt;
    // Without content from leseDatei, inhalt stays empty and the evaluation finds no market, which
    // leads to the closing message below. A file over the limit is reported first; >> 20 turns
    // 16777216 bytes into 16 MB.
    if (auto d = leseDatei(pfad, grenzen.dateigroesse)) {
        inhalt = std::move(*d);
    } else if (dateiGroesse(pfad).value_or(0) > grenzen.dateigroesse) {
        M::NeueStatusMeldung("Die Symbollistendatei " + pfad + " ist größer als " +
                             std::to_string(grenzen.dateigroesse >> 20) + " MB und wird nicht gelesen.");
    }
    Symbollistenbericht bericht;
    std::vector<Symbolmarkt> maerkte = M::SatDataIniAuswerten(inhalt, grenzen, &bericht);
    if (bericht.langeZeilen)
        M::NeueStatusMeldung("Symbollistendatei: " + std::to_string(bericht.langeZeilen) +
                             " Zeilen länger als " + std::to_string(grenzen.zeilenlaenge) +
                             " Zeichen übergangen.");
    if (bericht.unsichereSymbole)
        M::NeueStatusMeldung("Symbollistendatei: " + std::to_string(bericht.unsichereSymbole) +
                             " Symbole mit Leer- oder Steuerzeichen übergangen.");
    if (bericht.gekappteMaerkte)
        M::NeueStatusMeldung("Symbollistendatei: von " + std::to_string(bericht.gekappteMaerkte) +
                             " Märkten nur die ersten " + std::to_string(grenzen.symboleJeMarkt) +
                             " Symbole übernommen.");
    if (bericht.zuvieleMaerkte)
        M::NeueStatusMeldung("Symbollistendatei: nur die ersten " + std::to_string(grenzen.maerkte) +
                             " Märkte übernommen.");
    if (bericht.langeNamen)
        M::NeueStatusMeldung("Symbollistendatei: " + std::to_string(bericht.langeNamen) +
                             " Märkte mit Namen länger als " + std::to_string(grenzen.namenslaenge) +
                             " Zeichen übergangen.");
    if (bericht.zuvieleSymbole)
        M::NeueStatusMeldung("Symbollistendatei: nur die ersten " + std::to_string(grenzen.symbole) +
                             " Symbole aller Märkte übernommen.");
    // Judged before the built-in lists are added, so these alone do not keep the dialog open.
    // geschlossen_ is set before Schliesse, so calls from the closing window find the builder
    // finished.
    if (maerkte.empty()) {
        ZeigeMeldung("Es konnten keine Märkte/Indizes in der Datei 'SatData.ini' gefunden werden.", meldung::OK);
        geschlossen_ = true;
        ansicht_.Schliesse(false);
        return false;
    }
    for (auto& m : maerkte) fuegeMarktAn(std::move(m));
    // A built-in list whose name the file uses already stays out.
    for (auto& m : M::EingebauteSymbollisten()) fuegeMarktAn(std::move(m));

    // The copied pointer keeps the flag itself alive after the destructor has set it to false. It
    // is read before geschlossen_, a member that is gone with the builder.
    const std::shared_ptr<bool> lebt = lebt_;
    FuelleMarkt(0);
    // Closed while the first batch let events run: no hint over a dialog
    // that is gone.
    if (!*lebt || geschlossen_) return true;
    ZeigeMeldung(
        "Wählen Sie die gewünschten Märkte durch Abhaken in der Liste aus. Die gewählten Titel können "
        "anschließend in der Titelverwaltung noch individuell zur Aufzeichnung aktiviert/deaktiviert werden.",
        meldung::OK);
    return true;
}

void Symbollistenaufbau::FuelleMarkt(std::size_t n) {
    if (n >= maerkte_.size() || geschlossen_) return;
    if (!zeitgeberAn_) {
        zeitgeberAn_ = true;
        ansicht_.ZeitgeberAn();
    }
    // Waiting from the first request on, so no second batch starts while
    // this one lets events run.
    wartet_ = true;
    // Keeps the drain from ending the wait during the batch: anfragezeit_ still holds the time of
    // the batch before, or 0, and could look expired.
    sendet_ = true;
    ansicht_.WarteZustand(true);
    const std::shared_ptr<bool> lebt = lebt_;
    try {
        for (const std::string& symbol : maerkte_[n].symbole) {
            // Lets the drain take in answers between requests, but also lets the user close the
            // dialog; hence the check before the next request.
            ereignisse().einmal();
            if (!*lebt || geschlossen_) return;
            // Blanks separate the parameters, as in "symbolrequest /qsymbol=DX0Y.ex /ReqFund",
            // which is why file symbols holding one were dropped on reading.
            M::SendeKommando("symbolrequest /qsymbol=" + symbol + " /ReqFund");
        }
    } catch (...) {
        // The requests sent so far are answered; the wait ends as usual.
    }
    // An exception may also have come out of the event run, so the builder is checked again. The
    // waiting time starts only now, however long the sending took.
    if (!*lebt || geschlossen_) return;
    anfragezeit_ = monotonMs();
    sendet_ = false;
}

std::int32_t Symbollistenaufbau::Zeitgeber_Timer() {
    if (geschlossen_) return 0;
    const std::shared_ptr<bool> lebt = lebt_;
    auto& puffer = M::Datensatzpuffer;
    std::int32_t anzahl = 0;
    while (anzahl < SaetzeJeTakt && ansicht_.DarfLesen()) {
        const std::int32_t n = TApiReadRecord(reinterpret_cast<TApiRecord*>(puffer.data()));
        if (n <= 0) break;
        ++anzahl;
        // The reported length is capped at the buffer's size, so the record cannot claim bytes
        // beyond it.
        const Datensatz satz(puffer.data(), std::min(static_cast<std::size_t>(n), puffer.size()));
        if (satz.Nachrichtentyp() == 6) {
            schritt([&] { WerteSymbolantwortAus(satz); });
            continue;
        }
        // Trades and quotes of recorded titles are recorded meanwhile, admin
        // records keep the watchdog and the status log going.
        bool ausgewertet = false;
        schritt([&] { ausgewertet = ansicht_.WerteAnderenSatzAus(satz); });
        // The evaluation may have destroyed the builder; the method then leaves with a local value
        // and touches no member.
        if (!*lebt) return anzahl;
        if (!ausgewertet && satz.Nachrichtentyp() == 4 && satz.Wertpapiertyp() == 2)
            M::LetzteAdminZeit = oleJetzt();
    }
    if (wartet_ && !sendet_ && ansicht_.FensterFrei() && gewaehlt_ < maerkte_.size()) {
        // Answers are counted, not matched. For the 30 cross rates the 30th answer ends the wait
        // at once; with 29 it ends when more than 3000 ms have passed since the batch was sent.
        if (monotonMs() - anfragezeit_ > Wartezeit ||
            antworten_[gewaehlt_].size() >= maerkte_[gewaehlt_].symbole.size()) {
            wartet_ = false;
            ansicht_.WarteZustand(false);
        }
    }
    return anzahl;
}

void Symbollistenaufbau::WerteSymbolantwortAus(const Datensatz& satz) {
    if (gewaehlt_ >= maerkte_.size()) return;
    Symbolantwort zeile;
    zeile.symbol = ausAnsi(satz.Symbol());
    if (zeile.symbol.empty()) return;
    auto& liste = antworten_[gewaehlt_];
    // Answers are not matched to requests: a server that keeps sending
    // cannot grow a list without end.
    const std::size_t hoechstens = 2 * Symbollistengrenzen{}.symboleJeMarkt;
    // The limit is 2 * 5000 = 10000 rows. The message comes once for the builder, not once per
    // market, as ueberlaufGemeldet_ is not set back.
    if (liste.size() >= hoechstens) {
        if (!ueberlaufGemeldet_)
            M::NeueStatusMeldung("Symbolliste " + maerkte_[gewaehlt_].name + ": mehr als " +
                                 std::to_string(hoechstens) + " Antworten, weitere übergangen.");
        ueberlaufGemeldet_ = true;
        return;
    }
    const std::int32_t felder = satz.Feldzahl();
    for (std::int32_t i = 0; i < felder; ++i)
        if (satz.Id(i) == 12) {
            // The field's place is the header's length plus i field entries. If id 12 occurs more
            // than once, the last one gives the name.
            const Wert w = M::ErmittleFeldwert(satz, TAPI_RECORD_HEADER_BYTES + TAPI_FIELD_BYTES * i);
            zeile.name = w.istLeer() ? std::string() : w.alsText();
        }
    const std::string* typ = M::Wertpapiertypnamen.finde(satz.Wertpapiertyp());
    // The exchange is looked up only for a known type, so an unknown type leaves both columns
    // blank. The row is kept all the same, but the count shown is renewed only by a row with both
    // names known.
    const std::string* markt = typ ? M::Marktnamen.finde(satz.Boerse()) : nullptr;
    if (typ) zeile.typ = *typ;
    if (markt) zeile.markt = *markt;
    liste.push_back(zeile);
    ansicht_.AntwortZugefuegt(gewaehlt_, zeile);
    if (typ && markt) ansicht_.AnzahlGesetzt(gewaehlt_, liste.size());
}

void Symbollistenaufbau::WaehleMarkt(std::size_t n) {
    if (n >= maerkte_.size()) return;
    // Set first, because answers go to the list of gewaehlt_ and can arrive while FuelleMarkt
    // still sends. A market that got no answers is asked again when next chosen.
    gewaehlt_ = n;
    if (antworten_[n].empty()) FuelleMarkt(n);
}

void Symbollistenaufbau::Erneuern() {
    if (gewaehlt_ >= maerkte_.size()) return;
    // Emptied before the requests, since the wait can end by the list's length; old rows would
    // count as new answers.
    antworten_[gewaehlt_].clear();
    ansicht_.ListeGeleert(gewaehlt_);
    FuelleMarkt(gewaehlt_);
}

void Symbollistenaufbau::SetzeAngehakt(std::size_t n, bool an) {
    if (n < angehakt_.size()) angehakt_[n] = an;
}

bool Symbollistenaufbau::Okay() {
    const auto markiert = static_cast<std::size_t>(std::count(angehakt_.begin(), angehakt_.end(), true));
    if (markiert == 0) {
        ZeigeMeldung("Sie haben noch keinen Markt zur Übernahme in das Titelverzeichnis von VQX markiert.",
                     meldung::OK);
        return false;
    }
    if (ZeigeMeldung(std::to_string(markiert) + " von " + std::to_string(maerkte_.size()) +
                         " Märkten jetzt zufügen?",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    const bool aktivieren =
        ZeigeMeldung("Sollen die gewählten Titel auch gleich zur Realtime-Aufzeichnung aktiviert werden?",
                     meldung::JaNein) == meldung::ErgebnisJa;
    std::size_t zugefuegt = 0;
    // Only answers received make titles, so a ticked market without answers adds none.
    for (std::size_t n = 0; n < maerkte_.size(); ++n) {
        if (!angehakt_[n]) continue;
        const std::string katalog = BereinigeOrdnername(maerkte_[n].name);
        for (const Symbolantwort& z : antworten_[n]) {
            auto t = std::make_shared<clTitelobjekt>();
            t->FullName = trimme(z.name);
            t->Symbol = trimme(z.symbol);
            t->Börsenplatz = trimme(z.markt);
            if (const auto* e = M::Marktliste.finde(t->Börsenplatz)) t->BörsenplatzNr = e->nummer;
            t->Typ = trimme(z.typ);
            if (const auto* e = M::Wertpapiertypliste.finde(t->Typ)) t->TypNr = e->nummer;
            t->Katalog = katalog;
            // Entered before the test for a known title, so the catalogue exists even if all of
            // its titles are already there.
            if (!M::Kataloge.enthaelt(katalog)) M::Kataloge.fuegeAn(katalog);
            t->BidAsk = aktivieren;
            t->Aktiv(aktivieren);
            t->ErzeugeID();
            // A title that is there already is neither added nor asked for
            // again.
            if (M::Titel.findeZeiger(t->ID)) continue;
            if (aktivieren && M::Verbunden)
                schritt([&] {
                    // On a result of 0 the title still goes into the list, but not as active.
                    if (M::SendeTitelKommando(*t, " /actreal /flt") == 0) t->Aktiv(false);
                });
            if (M::Titel.fuegeAn(t->ID, t)) ++zugefuegt;
        }
    }
    if (zugefuegt > 0) schritt([] { M::SpeichereTitelliste(); });
    if (M::Anzeige.TitelInfoAktualisieren) schritt([] { M::Anzeige.TitelInfoAktualisieren(); });
    ZeigeMeldung("Es wurden " + std::to_string(zugefuegt) +
                     " Titel in das Titelverzeichnis gegliedert nach Katalogen übernommen. Die Titel können "
                     "anschließend in der Titelverwaltung zur Realtime-Aufzeichnung aktiviert bzw. deaktiviert "
                     "werden.",
                 meldung::OK);
    // Set before the window is told, so a timer tick or a batch still under way stops at its next
    // check.
    geschlossen_ = true;
    ansicht_.Schliesse(true);
    return true;
}

bool Symbollistenaufbau::Abbruch() {
    if (ZeigeMeldung("Möchten Sie wirklich keine Titel in die Titelliste von VQX übernehmen?", meldung::JaNein) !=
        meldung::ErgebnisJa)
        return false;
    geschlossen_ = true;
    ansicht_.Schliesse(false);
    return true;
}

}  // namespace vqx::vodidaz
