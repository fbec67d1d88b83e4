// rec_taipan's own road, generated: runs of the program (start, recording,
// the automatic back-fill from the stored end, stop) against the simulated
// Tai-Pan RT server on a settable clock, in simulated time, checked against
// the market after every start, merge and stop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/fenster/hauptfensterlogik.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"

namespace vqx {
namespace {

namespace M = TaiPanRTModul;
using namespace std::chrono;

std::uint64_t umgebung(const char* name, std::uint64_t vorgabe) {
    const char* w = std::getenv(name);
    return w && *w ? std::strtoull(w, nullptr, 0) : vorgabe;
}

// The days a case is drawn around (the source's instants, ms): an ordinary
// Tuesday morning, the autumn change (02:00 winter time, the repeated hour's
// second pass begins), the spring change (03:00 summer time), a midnight.
constexpr std::int64_t Anker[] = {1773133200000, 1792890000000, 1774746000000, 1773183600000};
constexpr const char* Ankername[] = {"gewöhnlicher Tag", "Herbst", "Frühling", "Mitternacht"};

struct Sitzung {
    std::int64_t laengeMs = 0;  // recording from the start to the stop (PC's clock)
    std::int64_t pauseMs = 0;   // until the next start
    // The source's clock set back by `sprungMs` this long after the start (0: not).
    std::int64_t sprungNachMs = 0, sprungMs = 0;
};

struct Fall {
    std::uint64_t saat = 0;
    std::size_t tag = 0;
    std::int64_t beginnMs = 0;  // the source's time at the first start
    double rate = 0;
    std::int64_t versatzMs = 0;     // the source's clock against the PC's
    std::int64_t verspaetungMs = 0;  // how late the stream delivers
    std::int64_t wiederholungMs = 0;  // what a subscription sends again of the time before it
    std::vector<Sitzung> sitzungen;

    std::string text() const {
        std::ostringstream o;
        o << Ankername[tag] << ", Beginn " << datumZeitText(oleAusUnixMs(beginnMs)) << ", " << rate
          << " Ereignisse/s, Quelle " << versatzMs << " ms, Strom " << verspaetungMs << " ms spät";
        if (wiederholungMs) o << ", Abo wiederholt " << wiederholungMs << " ms";
        o << "; Sitzungen";
        for (const auto& s : sitzungen) {
            o << " [" << s.laengeMs << " ms";
            if (s.sprungMs) o << ", nach " << s.sprungNachMs << " ms " << s.sprungMs << " ms zurück";
            o << ", Pause " << s.pauseMs << " ms]";
        }
        return o.str();
    }
};

Fall ziehe(std::uint64_t saat, bool spruenge, bool spaet, bool wiederholung) {
    std::mt19937_64 z(saat);
    const auto zahl = [&](std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(z);
    };
    Fall f;
    f.saat = saat;
    f.tag = static_cast<std::size_t>(saat % 4);
    const double raten[] = {0.02, 0.3, 2, 8, 20, 50};
    f.rate = raten[zahl(0, 5)];
    const bool schnell = f.rate >= 20;
    f.versatzMs = zahl(-600000, 600000);
    if (spaet && zahl(0, 1) == 0) f.verspaetungMs = zahl(15000, 60000);
    // Around the anchor: before it, so the stops and starts meet its hour.
    const std::int64_t spanne = schnell ? 20 * 60000 : 100 * 60000;
    f.beginnMs = Anker[f.tag] - zahl(60000, spanne);
    const auto sitzungen = zahl(2, 4);
    for (std::int64_t i = 0; i < sitzungen; ++i) {
        Sitzung s;
        // A third stop inside the start's back-fill.
        const auto art = zahl(0, 5);
        s.laengeMs = art < 2 ? zahl(250, 4000) : art == 2 ? zahl(4000, 15000) : zahl(15000, schnell ? 90000 : 1200000);
        s.pauseMs = zahl(0, 3) == 0 ? zahl(500, 30000) : zahl(30000, schnell ? 10 * 60000 : 70 * 60000);
        if (spruenge && zahl(0, 1) == 0) {
            s.sprungNachMs = zahl(1000, std::max<std::int64_t>(1000, s.laengeMs - 1000));
            s.sprungMs = zahl(60000, 300000);
        }
        f.sitzungen.push_back(s);
    }
    if (wiederholung && zahl(0, 1) == 0) f.wiederholungMs = zahl(15000, 60000);
    return f;
}

// One record as the check compares it: the local second of its stamp, price
// and whole volume.
struct Eintrag {
    std::int64_t sekunde = 0;
    float kurs = 0;
    float volumen = 0;
    bool operator==(const Eintrag&) const = default;
};

std::int64_t lokaleSekunde(double ole) { return static_cast<std::int64_t>(std::floor(ole * 86400.0 + 5e-4)); }

class TaiPanLauf : public test::ModulTest {
protected:
    TaiPanLauf() { M::DatenpflegeEigenerTakt = false; }
    ~TaiPanLauf() override {
        M::EntladeDatenpflege();
        M::DIVOAnwendung.reset();
        M::DatenpflegeEigenerTakt = true;
        M::Optionen = {};
    }

    // A title of the run: SAP with its quotes, SIE with its trades only.
    struct Titel {
        const taipan::SimTitel* sim = nullptr;
        bool bidAsk = false;
        std::string pfad[3];
        // Per start: the stream's first instant (exclusive) and the last it delivered.
        std::vector<std::pair<std::int64_t, std::int64_t>> geliefert;
    };

    std::string fahre(const Fall& f);
    std::string sitzung(const Fall& f, std::size_t n);
    void starte();
    void stoppe();
    // One step of the program's event loop; true when a merge wrote meanwhile.
    bool takt(std::int64_t ms);
    std::string pruefe(const std::string& wann, bool gestoppt);
    std::int64_t instant(double ole);
    std::size_t gezaehlt(const std::string& pfad);

    // The market's events of a title, kept: they cover (von, bis] at least.
    struct Vorrat;
    const Vorrat& markt(std::size_t titel, std::int64_t von, std::int64_t bis) {
        if (vorrat_.size() <= titel) vorrat_.resize(titel + 1);
        Vorrat& v = vorrat_[titel];
        const auto sekunden = [&v](std::size_t ab) {
            v.sekunde.resize(v.e.size());
            for (std::size_t i = ab; i < v.e.size(); ++i)
                v.sekunde[i] = lokaleSekunde(taipan::SimTaiPan::oleAusMs(v.e[i].zeitMs));
        };
        if (v.e.empty() || von < v.von) {
            v.von = von;
            v.bis = std::max(bis, von);
            v.e = sim_->markt().ereignisse(titel_[titel].sim->instrument, von, v.bis);
            sekunden(0);
        } else if (bis > v.bis) {
            auto neu = sim_->markt().ereignisse(titel_[titel].sim->instrument, v.bis, bis);
            const std::size_t ab = v.e.size();
            v.e.insert(v.e.end(), neu.begin(), neu.end());
            v.bis = bis;
            sekunden(ab);
        }
        return v;
    }
    struct Vorrat {
        std::int64_t von = 0, bis = 0;
        std::vector<simfeed::Ereignis> e;
        std::vector<std::int64_t> sekunde;  // each event's local second
    };
    std::vector<Vorrat> vorrat_;

    std::unique_ptr<taipan::SimTaiPan> sim_;
    std::unique_ptr<DIVO_HauptfensterLogik> logik_;
    std::vector<Titel> titel_;
    std::vector<std::shared_ptr<clTitelDef>> defs_;
    std::int64_t verspaetungMs_ = 0, versatzMs_ = 0, wiederholungMs_ = 0;
    std::int64_t erstesAboMs_ = 0;  // where the first start's stream began: no stream sends before it
    std::int64_t geliefertBisMs_ = 0;  // the latest instant the stream delivered
    std::int64_t seitSicherungMs_ = 0, seitUhrMs_ = 0;
    std::map<double, std::int64_t> instanten_;
    std::int64_t ersterMs_ = 0;
};

std::int64_t TaiPanLauf::instant(double ole) {
    // A local stamp of the repeated hour names two instants: the one it was
    // written at is the one nearest the stream when it was first seen.
    auto [it, neu] = instanten_.try_emplace(ole, 0);
    if (neu) it->second = unixMsAusOleNahe(ole, geliefertBisMs_);
    return it->second;
}

std::size_t TaiPanLauf::gezaehlt(const std::string& pfad) {
    const std::string log = ausAnsi(leseDatei(M::Programmordner + "TaiPanRTLog.txt").value_or(""));
    const std::string schluss = pfad + " an der Nahtstelle behalten";
    std::size_t n = 0;
    for (std::size_t p = log.find(schluss); p != std::string::npos; p = log.find(schluss, p + 1)) {
        const std::size_t zeile = log.rfind('\n', p);
        const std::string davor = log.substr(zeile == std::string::npos ? 0 : zeile + 1, p - (zeile == std::string::npos ? 0 : zeile + 1));
        const std::size_t ein = davor.rfind("Ein Tick für ");
        const std::size_t ticks = davor.rfind(" Ticks für ");
        if (ein != std::string::npos && (ticks == std::string::npos || ein > ticks)) {
            n += 1;
        } else if (ticks != std::string::npos) {
            std::size_t a = ticks;
            while (a > 0 && std::isdigit(static_cast<unsigned char>(davor[a - 1]))) --a;
            n += std::stoul(davor.substr(a, ticks - a));
        }
    }
    // What the writer kept though the source may have sent it again.
    const std::string zeitfolge = "Ticks für " + pfad + " in Zeitfolge gehalten: ";
    for (std::size_t p = log.find(zeitfolge); p != std::string::npos; p = log.find(zeitfolge, p + 1)) {
        const std::size_t ende = log.find('\n', p);
        const std::string z = log.substr(p + zeitfolge.size(), ende == std::string::npos ? std::string::npos : ende - p - zeitfolge.size());
        for (std::size_t q = z.find(" behalten, obwohl"); q != std::string::npos; q = z.find(" behalten, obwohl", q + 1)) {
            std::size_t a = q;
            while (a > 0 && std::isalnum(static_cast<unsigned char>(z[a - 1]))) --a;
            const std::string zahl = z.substr(a, q - a);
            n += zahl == "einer" ? 1 : std::stoul(zahl);
        }
    }
    return n;
}

void TaiPanLauf::starte() {
    // As the program starts: module state afresh, the gap since the stored
    // end opened, the server, the titles subscribed, the automatic back-fill.
    M::NeuerLauf();
    M::DatenpflegeEigenerTakt = false;
    M::Optionen.AutoDatenpflege = true;
    M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, sim_.get());
    const double ende = zahlAmAnfang(registry::lese(M::AppName, "Datenpflege", "DIVOLastEnd", "0"));
    if (ende > 0 && oleGueltig(ende)) M::Aufzeichnungsluecken.oeffneLuecke(ende);
    logik_ = std::make_unique<DIVO_HauptfensterLogik>();
    // As the window connects its data maintenance: its clock timer starts the
    // back-fills queued meanwhile (a gap from a midnight the source passed).
    logik_->dienste.StarteAutoDatenpflege = [](double start, std::function<void(bool)> fertig) {
        return M::StarteAutoDatenpflege(start, std::move(fertig));
    };
    seitSicherungMs_ = 0;
    seitUhrMs_ = 0;
    M::StarteRealtime();
    defs_.clear();
    for (auto& t : titel_) {
        auto d = std::make_shared<clTitelDef>();
        d->SymbolNr = t.sim->symbolNr;
        d->Name = t.sim->name;
        d->WKN = t.sim->wkn;
        d->Katalog = "Aktien";
        d->Börsenplatz = "XETRA";
        d->BidAsk = t.bidAsk;
        d->setzeAktiv(true);
        M::Titelsammlung.fuegeAn(d);
        M::AbonniereKurse(*d);
        const std::int64_t ab = std::max(sim_->jetztMs() - verspaetungMs_ - wiederholungMs_, erstesAboMs_);
        t.geliefert.emplace_back(ab, ab);
        for (int k = 0; k < (t.bidAsk ? 3 : 1); ++k)
            t.pfad[k] = M::ErmittleTitelordner(*d) + M::ErmittleDateiname(*d, k);
        defs_.push_back(d);
    }
    if (ende > 0 && oleGueltig(ende)) M::StarteAutoDatenpflege(0);
}

void TaiPanLauf::stoppe() {
    // As the main window unloads.
    M::EntladeDatenpflege();
    M::BeendeAufzeichnung();
    M::SpeichereLetztenEmpfang();
    logik_.reset();
}

bool TaiPanLauf::takt(std::int64_t ms) {
    uhr_.vorstellen(milliseconds(ms));
    sim_->Verarbeite();
    const std::int64_t bis = sim_->jetztMs() - verspaetungMs_;
    geliefertBisMs_ = std::max(geliefertBisMs_, bis);
    for (auto& t : titel_) t.geliefert.back().second = std::max(t.geliefert.back().second, bis);
    bool gemischt = false;
    if (auto l = M::Datenpflege; l && l->Laeuft()) {
        std::uintmax_t vorher = 0, nachher = 0;
        for (const auto& t : titel_)
            for (const auto& p : t.pfad)
                if (!p.empty()) vorher += std::filesystem::exists(p) ? std::filesystem::file_size(p) : 0;
        const auto zeit = std::filesystem::exists(titel_[0].pfad[0]) ? std::filesystem::last_write_time(titel_[0].pfad[0])
                                                                     : std::filesystem::file_time_type{};
        l->Schritt();
        for (const auto& t : titel_)
            for (const auto& p : t.pfad)
                if (!p.empty()) nachher += std::filesystem::exists(p) ? std::filesystem::file_size(p) : 0;
        gemischt = vorher != nachher ||
                   (std::filesystem::exists(titel_[0].pfad[0]) && std::filesystem::last_write_time(titel_[0].pfad[0]) != zeit);
    }
    M::DatenCacheTimer();
    // The main window's tick counter timer, once a second: it saves the stored end every minute.
    seitSicherungMs_ += ms;
    if (seitSicherungMs_ >= 1000) {
        seitSicherungMs_ = 0;
        logik_->TickzaehlerTimer();
    }
    // The clock timer, every 5 s.
    seitUhrMs_ += ms;
    if (seitUhrMs_ >= 5000) {
        seitUhrMs_ = 0;
        logik_->UhrZeitgeber();
    }
    return gemischt;
}

std::string TaiPanLauf::pruefe(const std::string& wann, bool gestoppt) {
    // The stored end: everything the market made from the first start up to
    // it stands in the files.
    const double endeOle = gestoppt ? zahlAmAnfang(registry::lese(M::AppName, "Datenpflege", "DIVOLastEnd", "0"))
                                    : M::Aufzeichnungsluecken.zuSpeichern(M::LetzterLivestempel);
    const std::int64_t endeMs = endeOle > 0 ? instant(endeOle) : 0;
    for (std::size_t ti = 0; ti < titel_.size(); ++ti) {
        const Titel& t = titel_[ti];
        for (int k = 0; k < (t.bidAsk ? 3 : 1); ++k) {
            const std::string b = leseDatei(t.pfad[k]).value_or("");
            std::vector<Eintrag> datei;
            for (std::size_t p = 856; p + 16 <= b.size(); p += 16) {
                const auto s = Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(b.data()) + p);
                datei.push_back({lokaleSekunde(s.Zeitpunkt), s.Kurs, static_cast<float>(std::llround(s.Volumen))});
            }
            // The market's records from the file's first (read as the earlier
            // of two instants) on, each with whether it must stand.
            // Recording counts from the first start whose stop stored an end
            // (a start after none is a first start).
            const std::int64_t erster = ersterMs_ ? ersterMs_ : t.geliefert.back().first;
            std::int64_t von = erster;
            if (!datei.empty())
                von = std::min(von, unixMsAusOle(static_cast<double>(datei.front().sekunde) / 86400.0, Faltung::Frueher) - 1000);
            struct Soll {
                Eintrag e;
                std::int64_t ms;
                bool muss;
            };
            std::vector<Soll> buch;
            // Up to the latest the market reached (a source's clock set back
            // sends its minutes again).
            const std::int64_t bis = std::max(sim_->jetztMs(), geliefertBisMs_ + verspaetungMs_);
            const Vorrat& v = markt(ti, von - 1, bis);
            buch.reserve(v.e.size());
            for (auto it = std::partition_point(v.e.begin(), v.e.end(), [&](const simfeed::Ereignis& e) { return e.zeitMs <= von - 1; });
                 it != v.e.end() && it->zeitMs <= bis; ++it) {
                const simfeed::Ereignis& e = *it;
                if ((e.art == simfeed::Ereignisart::Handel) != (k == 0)) continue;
                const double kurs = k == 0 ? e.preis : k == 1 ? e.kurs.brief : e.kurs.geld;
                const double vol = k == 0 ? e.groesse : k == 1 ? e.kurs.briefGroesse : e.kurs.geldGroesse;
                bool muss = e.zeitMs > erster && e.zeitMs <= endeMs;
                for (const auto& [a, z] : t.geliefert) muss = muss || (e.zeitMs > a && e.zeitMs <= z);
                buch.push_back({{v.sekunde[static_cast<std::size_t>(it - v.e.begin())], static_cast<float>(kurs),
                                 static_cast<float>(std::llround(vol))},
                                e.zeitMs,
                                muss});
            }
            std::size_t i = 0, j = 0;
            auto text = [&](const Eintrag& e) {
                std::ostringstream o;
                o << datumZeitText(static_cast<double>(e.sekunde) / 86400.0) << " " << e.kurs << " x " << e.volumen;
                return o.str();
            };
            // Second by second: the file's records of a second against the
            // market's of the first second ahead with that stamp whose records
            // they can be (the repeated hour names each second twice).
            struct Gruppe {
                std::size_t von, bis;
            };
            std::vector<Gruppe> dg, bg;
            for (std::size_t x = 0; x < datei.size(); ++x)
                if (x == 0 || datei[x].sekunde != datei[x - 1].sekunde) dg.push_back({x, x + 1}); else dg.back().bis = x + 1;
            for (std::size_t x = 0; x < buch.size(); ++x)
                if (x == 0 || buch[x].ms / 1000 != buch[x - 1].ms / 1000) bg.push_back({x, x + 1}); else bg.back().bis = x + 1;
            std::deque<Eintrag> zuletzt;  // the market's records of the seconds matched last
            const auto kopie = [&](const Eintrag& e, const Gruppe& b) {
                for (std::size_t x = b.von; x < b.bis; ++x)
                    if (buch[x].e == e) return true;
                return std::find(zuletzt.begin(), zuletzt.end(), e) != zuletzt.end();
            };
            // The fewest copies with which the file's records are the market's
            // of the second, each that must stand among them; -1: none.
            const auto abgleich = [&](const Gruppe& d, const Gruppe& b) {
                const std::size_t n = d.bis - d.von, m = b.bis - b.von;
                if (n == m && std::equal(datei.begin() + static_cast<std::ptrdiff_t>(d.von),
                                         datei.begin() + static_cast<std::ptrdiff_t>(d.bis),
                                         buch.begin() + static_cast<std::ptrdiff_t>(b.von),
                                         [](const Eintrag& x, const Soll& y) { return x == y.e; }))
                    return 0;
                std::vector<char> istKopie(n);
                for (std::size_t x = 0; x < n; ++x) istKopie[x] = kopie(datei[d.von + x], b);
                constexpr int kein = std::numeric_limits<int>::max() / 2;
                std::vector<int> t((n + 1) * (m + 1), kein);
                const auto at = [&](std::size_t x, std::size_t y) -> int& { return t[x * (m + 1) + y]; };
                at(0, 0) = 0;
                for (std::size_t x = 0; x <= n; ++x)
                    for (std::size_t y = 0; y <= m; ++y) {
                        const int w = at(x, y);
                        if (w >= kein) continue;
                        if (x < n && y < m && datei[d.von + x] == buch[b.von + y].e) at(x + 1, y + 1) = std::min(at(x + 1, y + 1), w);
                        if (y < m && !buch[b.von + y].muss) at(x, y + 1) = std::min(at(x, y + 1), w);
                        if (x < n && istKopie[x]) at(x + 1, y) = std::min(at(x + 1, y), w + 1);
                    }
                return at(n, m) >= kein ? -1 : at(n, m);
            };
            const auto erstesMuss = [&](std::size_t von, std::size_t bis) -> std::optional<std::size_t> {
                for (std::size_t x = von; x < bis; ++x)
                    for (std::size_t y = bg[x].von; y < bg[x].bis; ++y)
                        if (buch[y].muss) return y;
                return std::nullopt;
            };
            std::size_t doppelt = 0, lj = 0;
            std::optional<std::size_t> ersteKopie;  // the second of the first copy
            std::string fehler;
            for (std::size_t di = 0; di < dg.size(); ++di) {
                const Gruppe d = dg[di];
                const std::int64_t sek = datei[d.von].sekunde;
                std::optional<std::size_t> treffer;
                int kopien = 0;
                for (std::size_t c = lj; c < bg.size() && buch[bg[c].von].e.sekunde <= sek + 3600; ++c) {
                    if (buch[bg[c].von].e.sekunde != sek) continue;
                    kopien = abgleich(d, bg[c]);
                    if (kopien >= 0) {
                        treffer = c;
                        break;
                    }
                }
                // One stamp may hold the end of the repeated hour's first pass
                // and the beginning of its second back to back (nothing of the
                // hour between stands in the file yet: its gap is still open).
                // Split where each part is the market's of that second in its
                // pass, and check both parts.
                std::optional<std::size_t> teilung;
                for (std::size_t p = d.bis - 1; !treffer && !teilung && p > d.von; --p)
                    for (std::size_t c = lj; !teilung && c < bg.size() && buch[bg[c].von].e.sekunde <= sek + 3600; ++c) {
                        if (buch[bg[c].von].e.sekunde != sek || abgleich({d.von, p}, bg[c]) < 0) continue;
                        for (std::size_t c2 = c + 1; !teilung && c2 < bg.size() && buch[bg[c2].von].e.sekunde <= sek + 3600; ++c2)
                            if (buch[bg[c2].von].e.sekunde == sek && abgleich({p, d.bis}, bg[c2]) >= 0) teilung = p;
                    }
                if (teilung) {
                    dg[di] = {d.von, *teilung};
                    dg.insert(dg.begin() + static_cast<std::ptrdiff_t>(di) + 1, Gruppe{*teilung, d.bis});
                    --di;
                    continue;
                }
                if (!treffer) {
                    // A second of copies of what was matched last.
                    bool alle = true;
                    for (std::size_t x = d.von; x < d.bis && alle; ++x)
                        alle = std::find(zuletzt.begin(), zuletzt.end(), datei[x]) != zuletzt.end();
                    if (alle) {
                        if (!ersteKopie) ersteKopie = d.von;
                        doppelt += d.bis - d.von;
                        continue;
                    }
                    const auto muss = erstesMuss(lj, bg.size());
                    fehler = "the file's records of " + text(datei[d.von]) + " (" + std::to_string(d.bis - d.von) +
                             ") are no market's second ahead" +
                             (muss ? "; first that must stand: " + text(buch[*muss].e) + " (" + std::to_string(buch[*muss].ms) + ")"
                                   : std::string());
                    i = d.von;
                    j = muss.value_or(buch.size());
                    break;
                }
                if (const auto muss = erstesMuss(lj, *treffer)) {
                    fehler = "lost " + text(buch[*muss].e) + " (" + std::to_string(buch[*muss].ms) + "), the file holds " +
                             text(datei[d.von]) + " after it";
                    i = d.von;
                    j = *muss;
                    break;
                }
                if (kopien > 0 && !ersteKopie) ersteKopie = d.von;
                doppelt += static_cast<std::size_t>(kopien);
                for (std::size_t y = bg[*treffer].von; y < bg[*treffer].bis; ++y) {
                    zuletzt.push_back(buch[y].e);
                    if (zuletzt.size() > 64) zuletzt.pop_front();
                }
                lj = *treffer + 1;
            }
            if (fehler.empty())
                if (const auto muss = erstesMuss(lj, bg.size())) {
                    fehler = "lost " + text(buch[*muss].e) + " (" + std::to_string(buch[*muss].ms) + ") at the end";
                    i = datei.size();
                    j = *muss;
                }
            if (fehler.empty() && doppelt > gezaehlt(t.pfad[k])) {
                fehler = std::to_string(doppelt) + " records twice, " + std::to_string(gezaehlt(t.pfad[k])) +
                         " counted; the first in " + text(datei[*ersteKopie]);
                i = *ersteKopie;
                j = buch.size();
            }
            if (!fehler.empty() && umgebung("VQX_TAIPANLAUF_ZEIGEN", 0)) {
                std::cout << ausAnsi(leseDatei(M::Programmordner + "TaiPanRTLog.txt").value_or("")) << "\n";
                for (std::size_t x = i >= 12 ? i - 12 : 0; x < i + 12 && x < datei.size(); ++x)
                    std::cout << "  file " << x << ": " << text(datei[x]) << "\n";
                const std::int64_t um = i < datei.size() ? datei[i].sekunde : j < buch.size() ? buch[j].e.sekunde : 0;
                for (std::size_t x = 0; x < buch.size(); ++x)
                    if (buch[x].e.sekunde >= um - 1 && buch[x].e.sekunde <= um + 1)
                        std::cout << "  market " << x << ": " << text(buch[x].e) << " " << buch[x].ms << (buch[x].muss ? " must" : "") << "\n";
            }
            if (!fehler.empty()) {
                std::ostringstream o;
                o << wann << ", " << t.sim->name << " file " << k << " (" << datei.size() << " records): " << fehler
                  << "; stored end " << (endeOle > 0 ? datumZeitText(endeOle) : std::string("none"));
                return o.str();
            }
        }
    }
    return "";
}

// One start of the program up to its stop, in a process of its own (as the
// program starts afresh, with none of the last one's memory): what the
// parent needs afterwards comes back as lines.
std::string TaiPanLauf::sitzung(const Fall& f, std::size_t n) {
    const Sitzung& s = f.sitzungen[n];
    const bool letzte = n + 1 == f.sitzungen.size();
    const std::string nr = std::to_string(n + 1);
    const std::int64_t schritt = 250;
    std::int64_t gelebt = 0;
    const auto bericht = [&](const std::string& fehler) {
        std::ostringstream o;
        o << "L " << gelebt << "\nV " << versatzMs_ << "\nB " << geliefertBisMs_ << "\n";
        for (std::size_t i = 0; i < titel_.size(); ++i)
            o << "G " << i << " " << titel_[i].geliefert.back().first << " " << titel_[i].geliefert.back().second << "\n";
        for (const auto& [ole, ms] : instanten_) {
            std::uint64_t bits;
            std::memcpy(&bits, &ole, 8);
            o << "I " << bits << " " << ms << "\n";
        }
        if (!fehler.empty()) o << "F " << fehler << "\n";
        return o.str();
    };
    starte();
    const bool nachtrag = M::Datenpflege != nullptr;
    if (auto r = pruefe("after start " + nr, false); !r.empty()) return bericht(r);
    bool gesprungen = false;
    // The last start runs until its back-fill has ended (and any one queued
    // meanwhile), and a while after.
    std::int64_t danach = -1;
    while (letzte ? danach != 0 : gelebt < s.laengeMs) {
        if (s.sprungMs && !gesprungen && gelebt >= s.sprungNachMs) {
            gesprungen = true;
            versatzMs_ -= s.sprungMs;
            sim_->setzeUhrversatz(milliseconds(versatzMs_));
        }
        const bool gemischt = takt(schritt);
        gelebt += schritt;
        if (gemischt)
            if (auto r = pruefe("after a merge of start " + nr, false); !r.empty()) return bericht(r);
        if (letzte) {
            if (M::Datenpflege || !M::DatenpflegeWarteschlange.empty())
                danach = -1;
            else if (danach < 0 && gelebt >= s.laengeMs)
                danach = 5000;
            if (danach > 0) danach = std::max<std::int64_t>(0, danach - schritt);
            if (gelebt > 3600000) return bericht("the last start's back-fill did not end within an hour");
        }
    }
    stoppe();
    if (auto r = pruefe("after stop " + nr, true); !r.empty()) return bericht(r);
    if (letzte && nachtrag) {
        // The back-fill ran to its end: no gap is open, the stored end is the stream's.
        const double ende = zahlAmAnfang(registry::lese(M::AppName, "Datenpflege", "DIVOLastEnd", "0"));
        // (A start that received next to nothing may know no later time of
        // the source: a single stamp does not move it.)
        std::size_t empfangen = 0;
        for (std::size_t ti = 0; ti < titel_.size(); ++ti) {
            const auto [von, bis] = titel_[ti].geliefert.back();
            for (const auto& e : markt(ti, von, bis).e) empfangen += e.zeitMs > von && e.zeitMs <= bis;
        }
        // The source's clock set back during that start runs that stretch
        // again: its history holds none of it yet, so the gap may stay open
        // and the stored end lie that much before the start.
        const std::int64_t frueher = titel_[0].geliefert.back().first - (gesprungen ? s.sprungMs : 0);
        if (empfangen >= 10 && (ende <= 0 || instant(ende) < frueher))
            return bericht("after the last stop the stored end " +
                           (ende > 0 ? datumZeitText(ende) : std::string("none")) + " lies before the last start");
    }
    return bericht("");
}

std::string TaiPanLauf::fahre(const Fall& f) {
    M::NeuerLauf();
    std::filesystem::remove_all(M::Datenordner);
    std::filesystem::create_directories(M::Datenordner);
    std::filesystem::remove(M::Programmordner + "TaiPanRTLog.txt");
    registry::loesche(M::AppName, "Datenpflege", "DIVOLastEnd");
    instanten_.clear();
    vorrat_.clear();
    ersterMs_ = 0;
    sim_ = std::make_unique<taipan::SimTaiPan>(simfeed::MarktEinstellungen{f.saat * 7 + 1, f.rate, 0});
    sim_->warte = [](milliseconds) {};
    versatzMs_ = f.versatzMs;
    verspaetungMs_ = f.verspaetungMs;
    sim_->setzeUhrversatz(milliseconds(f.versatzMs));
    sim_->setzeVerspaetung(milliseconds(f.verspaetungMs));
    wiederholungMs_ = f.wiederholungMs;
    sim_->setzeAboWiederholung(milliseconds(f.wiederholungMs));
    // History from a while before the first start: a back-fill asks from an
    // hour before a stored end, none lies before the first start.
    sim_->setzeHistorieAb(f.beginnMs - f.verspaetungMs - f.wiederholungMs - 3720000);
    // The source's clock set back sends again what its stream already sent,
    // never what came before the first start's stream: a server repeats what
    // its client got, it does not invent trades stamped before the file's
    // first record.
    erstesAboMs_ = f.beginnMs - f.verspaetungMs - f.wiederholungMs;
    sim_->setzeWiederholungAb(erstesAboMs_);
    uhr_.setze(system_clock::time_point(milliseconds(f.beginnMs - f.versatzMs)));
    geliefertBisMs_ = f.beginnMs;
    titel_.clear();
    for (const auto& st : sim_->universum().titel) {
        if (st.instrument.symbol == "SAP") titel_.push_back({&st, true, {}, {}});
        if (st.instrument.symbol == "SIE") titel_.push_back({&st, false, {}, {}});
    }
    for (std::size_t n = 0; n < f.sitzungen.size(); ++n) {
        // The market as far as this start will likely check it, made here
        // once: each start's process takes it along.
        for (std::size_t ti = 0; ti < titel_.size(); ++ti)
            markt(ti, f.beginnMs - f.verspaetungMs - f.wiederholungMs - 3722000,
                  sim_->jetztMs() + f.sitzungen[n].laengeMs + 60000);
        int rohr[2];
        if (::pipe(rohr) != 0) return "no pipe";
        std::cout.flush();
        const pid_t kind = ::fork();
        if (kind < 0) return "no fork";
        if (kind == 0) {
            ::close(rohr[0]);
            const std::string b = sitzung(f, n);
            for (std::size_t w = 0; w < b.size();) {
                const ssize_t x = ::write(rohr[1], b.data() + w, b.size() - w);
                if (x <= 0) break;
                w += static_cast<std::size_t>(x);
            }
            std::cout.flush();
            ::_exit(0);
        }
        ::close(rohr[1]);
        std::string b;
        char puffer[4096];
        for (ssize_t x; (x = ::read(rohr[0], puffer, sizeof puffer)) > 0;) b.append(puffer, static_cast<std::size_t>(x));
        ::close(rohr[0]);
        int status = 0;
        ::waitpid(kind, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "start " + std::to_string(n + 1) + " died (status " + std::to_string(status) + ")";
        std::istringstream in(b);
        std::string fehler;
        for (std::string zeile; std::getline(in, zeile);) {
            std::istringstream z(zeile);
            char art = 0;
            z >> art;
            if (art == 'L') {
                std::int64_t ms = 0;
                z >> ms;
                uhr_.vorstellen(milliseconds(ms));
            } else if (art == 'V') {
                z >> versatzMs_;
                sim_->setzeUhrversatz(milliseconds(versatzMs_));
            } else if (art == 'B') {
                z >> geliefertBisMs_;
            } else if (art == 'G') {
                std::size_t i = 0;
                std::int64_t von = 0, bis = 0;
                z >> i >> von >> bis;
                titel_[i].geliefert.emplace_back(von, bis);
            } else if (art == 'I') {
                std::uint64_t bits = 0;
                std::int64_t ms = 0;
                z >> bits >> ms;
                double ole;
                std::memcpy(&ole, &bits, 8);
                instanten_[ole] = ms;
            } else if (art == 'F') {
                fehler = zeile.substr(2);
            }
        }
        if (!fehler.empty()) return fehler;
        if (ersterMs_ == 0 && zahlAmAnfang(registry::lese(M::AppName, "Datenpflege", "DIVOLastEnd", "0")) > 0)
            ersterMs_ = titel_[0].geliefert.back().first;
        uhr_.vorstellen(milliseconds(f.sitzungen[n].pauseMs));
    }
    return "";
}

// Each trade and quote once, in the order it happened, nothing lost, a
// double only where the seam counts it, the stored end never past an open
// gap: checked after every start, merge and stop of runs drawn from the seed.
// VQX_TAIPANLAUF_SAAT / _FAELLE for another sweep, _ZEIGEN=1 to see a case.
// Half the drawn cases have a stream 15-60 s late (VQX_TAIPANLAUF_SPAET=0:
// none). A third of the drawn cases set the source's clock back 60-300 s
// during runs (its stream sends again only what it sent since the first
// start), a quarter make half the subscriptions send the last 15-60 s again;
// VQX_TAIPANLAUF_SPRUENGE / VQX_TAIPANLAUF_WIEDERHOLUNG =1 or 0: in every
// drawn case or in none (the other draws of a seed stay as they are).
TEST_F(TaiPanLauf, JederHandelEinmalUeberStoppsStartsUndZeitumstellung) {
    const std::uint64_t saat = umgebung("VQX_TAIPANLAUF_SAAT", 0x1000);
    const std::uint64_t faelle = umgebung("VQX_TAIPANLAUF_FAELLE", test::gezogeneFaelle(12));
    const std::uint64_t spruenge = umgebung("VQX_TAIPANLAUF_SPRUENGE", 2);
    const bool spaet = umgebung("VQX_TAIPANLAUF_SPAET", 1) != 0;
    const std::uint64_t wiederholung = umgebung("VQX_TAIPANLAUF_WIEDERHOLUNG", 2);
    const bool zeigen = umgebung("VQX_TAIPANLAUF_ZEIGEN", 0) != 0;
    std::vector<std::uint64_t> saaten;
    for (std::uint64_t n = 0; n < faelle; ++n) saaten.push_back(saat + n);
    // Seeds of mended faults, run in the default conditions unless a seed is
    // given: the first run's first record, in the second before history's
    // first, was replaced by the merge's first-record tolerance though
    // history does not hold it (0x88cdb44da6f9, 0x7a76eee342cd, 0x4788b79943a1);
    // a quiet title's run with the server's clock past midnight and the PC's
    // not asked only the PC's day, yet closed the gap: the new day's trades
    // were lost behind the stored end (0x9703a48035c7); with the PC's day
    // after the server's midnight, the request of that later day gave the
    // merge its stand of the stream, though the earlier day's answer, asked
    // before, lacked the records delivered between: history's and the
    // stream's copies stood twice, uncounted (0x7ab, 0xa62463b69fb7,
    // 0xa62463b69fc3 in the ask file, 0x4788b79943a7 in the trade file).
    // Those run with no late stream; with one: a quiet title's stream 18-49 s
    // late that had delivered nothing before the request was looked for only
    // in history's last 10 s, so its first trades, history's, stood again
    // after history's end (0x1028, 0x1023, 0x1031). With the source's clock
    // set back: a trade sent again landed exactly on the file's last second
    // and went in as a new one, twice and uncounted (0x101c: 53 s late, set
    // back 64 s). Set back before the start's answers: the quotes' span
    // reached the last quote received before the step, so the merge deleted
    // the stored quotes after history's end, and the stream then sent the
    // trades after history's end again past the merge's check (0x1010); the
    // answer, asked after the stream began, was taken to reach it and the gap
    // closed with minutes the source had not reached again (0x1028). Set
    // back while the junction checked the stream against a merged answer:
    // records sent again behind where the stream stood in history went in as
    // new, out of order, past the writer's copy check (0x1045, 0x1033). Set
    // back during a run soon after a start: the source sent again trades of
    // the gap still open before the stream, which the file did not hold yet;
    // written at the end's stamp (or as they came), they stood again beside
    // history's copies once the gap was merged, or out of order (0x1003,
    // 0x1005, 0x1022, 0x102d; stopped before that merge: 0x1014, 0x1040).
    // Set back so far that the next start's subscription began before the
    // first start's stream: the simulated server sent trades its client
    // never got, stamped before the file's first record, which no writer
    // can put in order (0x1030, 0x1044, 0x1031); it sends again
    // only what it sent, as a running subscription does. Set back during a
    // run whose file held an earlier start's stream after a gap its back-fill
    // had not filled: the trades sent again into that gap lay behind where
    // the file ended when the stream began, so they were not held for the
    // gap's merge but written at the end's stamp beside history's copies
    // (0x1004). Set back before such a start's answer: the answer could not
    // reach the stream's first record, so the whole gap stayed open and the
    // stored end lay at its start though history up to the answer's end was
    // merged (0x100e).
    // A late stream's first records, stamped behind the file's end an
    // earlier start's back-fill had written, went in as the seam's though
    // the answer asked from that end could not reach them: they stood twice,
    // uncounted, until that title's merge, and for good where the program
    // stopped before it (0xad20287bb2e3 at midnight, 0x23a494311361 in the
    // autumn night). In the repeated hour's second pass such an end, ahead of
    // the running time the late stream's stamps gave, was read in the first
    // pass, so those records were taken to lie after it (0xaede3cad32e1,
    // 0xc271512ef891). A start whose late stream began in the first pass and
    // whose answer reached into the second took the answer, compared as
    // numbers, to end before the stream: the gap stayed open and the stored
    // end before the start (0x9c7660bd8b09). A late stream whose first
    // records fell in the very second (as history stamps it) of the end an
    // earlier start's back-fill wrote put them in as new trades: stamped in
    // milliseconds they lay after that end, so equal ones stood twice,
    // uncounted, past the check (0x2f81681d6691, autumn; 0x207a774f3272 in
    // spring, where the run that would have counted them did not close
    // before the stop). A subscription sending its last seconds again after
    // an earlier start's stream stored them: its records behind the file's
    // end were left out as copies, but the one at the end's own stamp went in
    // again, twice and uncounted (0x1008, 0x1012, 0x101a). The source's clock
    // set back in the autumn night's first pass: a merge handed the writer
    // the end it had itself written in that pass as the second pass's, so
    // the records sent again were compared an hour apart and went in as new,
    // out of order (0x1011). A start in the autumn night's second pass,
    // stopped in its back-fill, left one live trade after a stored end of
    // the first pass; the next start's merge read that lone record in the
    // first pass, though history held it in the second and said nothing of
    // the first there, so it stood before the answer, out of order
    // (0xb3281849187d). The source's clock set back in the autumn night's
    // second pass soon after a start: the trades it sent after the answer,
    // behind the file's end, were held for a merge, yet the title's gap
    // closed with the answer, so the stored end passed trades that stood in
    // no file; at the stop they went in at their time in the first pass
    // (0x100d). A quiet title's start with its stream late, the source's
    // clock past midnight and the PC's not, nothing received before the
    // back-fill ended: the source's running time was unknown, so the run
    // asked only the PC's day, yet closed the gap, and the first stamp then
    // moved the stored end past a new day's trade no file held
    // (0x90867458c95b). A quiet title's file took no record while the source's
    // clock went back: when the source passed its last trade again, that
    // file had not seen its time go back, so the trade sent again at the
    // file's end's own second went in as a new one, twice and uncounted
    // (0x7031, 0x7012). Where such a trade could as well be one of its own
    // made in that second it is kept and counted, yet the count was said
    // only once a later record went in: the program stopped first, and the
    // quote stood twice without a line (0x7035). The source's clock set back
    // across the autumn change into the first pass: the file's end, written
    // in the second pass, was read in the first (the latest reading not
    // after the source's time), so the first pass's trades sent again went
    // in after it as new ones, out of order (0x7021). A second answer, asked
    // for the gap between the first one's end in the autumn night's second
    // pass and the stream, read its start in the first pass: it took that
    // pass's trades past the start's seconds and the whole second pass
    // again, so they stood after the first answer's end, out of order and
    // twice (0x894ed00f8469). The source's clock set back after the
    // program had recorded trades ahead of where it then stood: the trades it
    // sent next, behind those stored ones yet new, went in with the file's
    // end's stamp or as they came, out of order (0x1012, 0x1047, 0x1009,
    // 0x700d); going in at their time, those sent on after the first were
    // taken for copies of it where they were equal (0x1012); the stored
    // end's own trade sent again once the source passed it went in as a
    // new one, twice and uncounted (0x7741e3c44c3a). A quiet title's start
    // with the source's clock just past midnight and the PC's not: no stamp
    // came before its back-fill ended, so the gap stayed open from that
    // midnight and a back-fill from there was queued, yet this test did not
    // drive the window's clock timer that starts it: the stored end stayed,
    // rightly, at midnight before the start (0xefa104c6f04b; a trade at
    // 00:00:54 lies in that gap). A late stream's first two trades in the
    // second of the end an earlier start's back-fill wrote, each equal to a
    // stored one and each kept and counted in its own write: the second
    // line was the first again, which the log drops, so one of the two
    // stood twice uncounted (0x5d60b4f49110). The source's clock set back
    // by minutes shortly before a stop or while few stamps came (a quiet
    // title): the running time had not yet followed it, so the trades the
    // source made again from the earlier moment, behind the file's end yet
    // not stored, went in with the end's stamp, in a second the market never
    // made them in (0x1bcbea30a377 at midnight, 0x1130bcbbc722 and
    // 0xb399205c0f5e in the spring night, 0x5eed0020 by day). The source's
    // clock set back by minutes soon after a start, before a title's stream
    // (quiet or late) brought its first trade: that trade, stamped after the step,
    // lay minutes behind the other title's stamps, the answer asked after
    // the step ended there too, and the title's gap closed, so the stored
    // end stood at the other title's stamp before the step, past the
    // title's trades the market made between, which no file held yet
    // (0x71c670c20374 by day, 0x5eed004b after midnight, 0x5eed0076 in the
    // spring night). The source's
    // clock set back across the repeated autumn hour: records held for a
    // gap's merge and let go at a stop, or put in at their time before
    // stored ones ahead, were merged by the stored records' stamps alone,
    // which read the hour's second pass up to the file's end as the first:
    // they went in after stored records of their pass that lie after them,
    // out of order (0x1089, 0x877d4806d32d), or beside their own copies
    // there (0x1130bcbbc721). A quote the source sent again after its clock
    // was set back, equal to one a back-fill had merged since the first
    // record went in at its time there, was taken for one of the stream's
    // own and put in beside it (0x1130bcbbc723). A start an hour after a
    // stop in the repeated autumn hour: the stream's first records in the
    // second pass followed the first pass's last of the same stamp, with the
    // gap between still open; the check read the two as one second and
    // failed a file that was right (0xea2d2a962da5). A start's back-fill
    // answered after the source's clock passed into the repeated autumn
    // hour's second pass: the quotes' answer reached into it, past the
    // stream's first quote, but the title's answer end was taken as the
    // largest number, the trades' last one in the first pass, seconds before
    // that quote, so the gap stayed open there and the stored end lay
    // before the start (0xed6e6f4f13ad). The source's clock set
    // back during a run, the next start's answer ending before what that run
    // had stored: the stream sent those trades again while the junction
    // checked it against the answer, which could not place them, and they
    // went in as they came, out of order, the file's end following them so
    // the whole stretch stood twice (0xe6ab2db1bd3b). Records held for the
    // open gap and let go at their time: the stream's next trade equal to one
    // of them in the same second was taken for its copy and lost
    // (0x5eed0059); held past the age bound, they went in with the file's
    // end's stamp, in a second the market never made them in (0x5eed0106).
    // Trades put in at their time behind an earlier run's stored ones: a pass
    // of records sent again was dropped once the writer's own insertion
    // changed the file, so the stream's next trade equal to a stored one of
    // that second was taken for its copy and lost, and after the stream had
    // run past the stored ones ahead, their stretch still skipped the copy
    // check: the source's clock set back once more, a trade put in so stood
    // twice (0x70fded73d807, 0xe777d7e4009, 0x5eed3059). The source's clock set back into
    // the repeated autumn hour's second pass, the answer ended before the
    // stream's first record, yet that record's number lay before the window's
    // first-pass start and the answer's end was read in the first pass: the
    // gap closed behind trades no one had asked for (0xecb689a81249). The
    // source's clock set back before a quiet title's answer, its late stream
    // bringing nothing yet: the title's end was decided on the running time,
    // which had not followed the step, and its gap closed over minutes the
    // answer ended before (0x48b94b4afd0b). Trades put in at their time
    // after the source's clock was set back, a back-fill's merge ending
    // before their second between two of the stream's batches: the writer
    // forgot the stretch it had put in, and the stream's next trade equal to
    // one of them in that second was taken for its copy and lost
    // (0x5eed3037, at midnight). The source's clock set back during a run,
    // a back-fill's history ending in a second whose one trade the junction
    // had left out as the stream's first there: the writer's check of
    // records sent again took the stream's later equal trade of that second
    // for a copy of that same history record, and it was lost (0x7a3c2054).
    // A start in the autumn night's second pass stored a quote there, then
    // the source's clock went back across the change; the next start's
    // answer, asked from a stored end in the first pass, said nothing of that
    // quote in either reading, and the merge read it in the first pass:
    // history went in after it, out of order (0x3bc812016fad). The source's
    // clock set back by minutes soon after a start, before a quiet title's
    // stream brought its first trade: that trade lay minutes behind the
    // file's end and the open gap's start, where no answer asked from that
    // start reaches, yet was left to the junction and went in as it came,
    // after the stored end, out of order (0x7e41c2a95b40). A start in the
    // autumn night's second pass after a run that stopped in the first: its
    // gap, asked from the stored end read in the first pass, was read by the
    // writer in the second; the source's clock then set back, a trade of the
    // second pass stamped before that end by the numbers went in at its time
    // among the first pass's stored trades, not held for the gap's merge
    // (0x38ca2e676d19). A busy title's back-fill in the autumn night's second
    // pass wrote up to the source's time, ahead of its late stream; the
    // source's clock then went back again, and at the next start the
    // stored records' step back across the change lay further back than the
    // writer looked: the file's end was read in the first pass, and the
    // stream's first records, sent again behind it, went in after it as new
    // ones, out of order (0x51c0a4e7b201). A quiet title's subscription
    // sending its last seconds again, late, after the source's clock was set
    // back: its first trade, equal to the stored end an earlier run's stream
    // wrote, was kept and counted; the source's clock set back once more,
    // unnoticed by the running time, sent it a third time, and with the
    // stored one matched already it went in as a trade of its own, uncounted
    // (0x2c48f07d1e36).
    struct Gemeldet {
        std::uint64_t saat;
        bool spaet;
        bool spruenge = false;
        bool wiederholung = false;
    };
    const std::vector<Gemeldet> gemeldet = {
        {0x88cdb44da6f9, false}, {0x7a76eee342cd, false}, {0x4788b79943a1, false}, {0x9703a48035c7, false},
        {0x7ab, false},          {0xa62463b69fb7, false}, {0xa62463b69fc3, false}, {0x4788b79943a7, false},
        {0x1028, true},          {0x1023, true},          {0x1031, true},          {0x101c, true, true},
        {0x1010, true, true},    {0x1028, true, true},    {0x1045, true, true},    {0x1033, true, true},
        {0x1003, true, true},    {0x1005, true, true},    {0x1022, true, true},    {0x102d, true, true},
        {0x1014, true, true},    {0x1040, true, true},    {0x1030, true, true},    {0x1044, true, true},
        {0x1031, true, true},    {0x1004, true, true},    {0x100e, true, true},
        {0xad20287bb2e3, true},  {0x23a494311361, true},  {0xaede3cad32e1, true},  {0xc271512ef891, true},
        {0x9c7660bd8b09, true},  {0x2f81681d6691, true},
        {0x207a774f3272, true},
        {0x1008, true, false, true}, {0x1012, true, false, true}, {0x101a, true, false, true},
        {0x1011, true, true},    {0xb3281849187d, true},  {0x100d, true, true},
        {0x90867458c95b, true},  {0x7031, true, true},    {0x7012, true, true},    {0x7035, true, true},
        {0x7021, true, true},    {0x894ed00f8469, true},  {0x1012, true, true},    {0x1047, true, true},
        {0x1009, true, true},    {0x700d, true, true},    {0x7741e3c44c3a, true, true},
        {0xefa104c6f04b, true},  {0x5d60b4f49110, true},  {0x1bcbea30a377, true, true},
        {0x1130bcbbc722, true, true}, {0xb399205c0f5e, true, true}, {0x5eed0020, true, true},
        {0x71c670c20374, true, true}, {0x5eed004b, true, true},  {0x5eed0076, true, true},
        {0x1089, true, true},    {0x877d4806d32d, true, true}, {0x1130bcbbc721, true, true},
        {0x1130bcbbc723, true, true}, {0xea2d2a962da5, true}, {0xed6e6f4f13ad, true},
        {0xe6ab2db1bd3b, true, true}, {0x5eed0059, true, true},   {0x5eed0106, true, true},
        {0x70fded73d807, true, true}, {0xe777d7e4009, true, true},  {0xecb689a81249, true, true},
        {0x5eed3059, true, true}, {0x48b94b4afd0b, true, true},
        {0x5eed3037, true, true}, {0x7a3c2054, true, true}, {0x3bc812016fad, true, true},
        {0x7e41c2a95b40, true, true}, {0x38ca2e676d19, true, true}, {0x51c0a4e7b201, true, true},
        {0x2c48f07d1e36, true, true, true}};
    const std::size_t eigene = saaten.size();
    if (std::getenv("VQX_TAIPANLAUF_SAAT") == nullptr)
        for (const auto& g : gemeldet) saaten.push_back(g.saat);
    std::size_t gelaufen = 0;
    for (std::size_t i = 0; i < saaten.size(); ++i) {
        const std::uint64_t s = saaten[i];
        const bool gezogen = i < eigene;
        // The sanitizer build runs a third of the fixed seeds (its cases
        // cost several times as much and the test has its time).
        if (!gezogen && test::UnterSanitizer && (i - eigene) % 3 != 0) continue;
        const bool mitSpaet = gezogen ? spaet : gemeldet[i - eigene].spaet;
        const bool mitSpruengen =
            gezogen ? spruenge == 1 || (spruenge == 2 && s % 3 == 1) : gemeldet[i - eigene].spruenge;
        const bool mitWiederholung =
            gezogen ? wiederholung == 1 || (wiederholung == 2 && s % 4 == 2) : gemeldet[i - eigene].wiederholung;
        const Fall f = ziehe(s, mitSpruengen, mitSpaet, mitWiederholung);
        if (zeigen) std::cout << "seed 0x" << std::hex << f.saat << std::dec << ": " << f.text() << "\n";
        const auto beginn = steady_clock::now();
        const std::string r = fahre(f);
        if (zeigen)
            std::cout << "  " << duration_cast<milliseconds>(steady_clock::now() - beginn).count() << " ms\n";
        ++gelaufen;
        if (!r.empty()) {
            ADD_FAILURE() << "seed 0x" << std::hex << f.saat << std::dec << ": " << r << " [" << f.text()
                          << "] (again: VQX_TAIPANLAUF_SAAT=0x" << std::hex << f.saat << std::dec
                          << " VQX_TAIPANLAUF_FAELLE=1"
                          << (mitSpruengen ? " VQX_TAIPANLAUF_SPRUENGE=1" : " VQX_TAIPANLAUF_SPRUENGE=0")
                          << (mitSpaet ? "" : " VQX_TAIPANLAUF_SPAET=0")
                          << (mitWiederholung ? " VQX_TAIPANLAUF_WIEDERHOLUNG=1" : " VQX_TAIPANLAUF_WIEDERHOLUNG=0")
                          << ")";
        }
        M::EntladeDatenpflege();
    }
    std::cout << "[ taipan run ] " << gelaufen << " cases\n";
}

}  // namespace
}  // namespace vqx
