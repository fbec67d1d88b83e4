#include "dde/vorabstart.h"

#include <algorithm>
#include <map>
#include <set>

#include "dde/konversation.h"
#include "dde/modul.h"
#include "platform/ansi.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::dde {

namespace {

// An advise start asked of the server before any title starts its links:
// text first, then the table format, as StarteSchleife asks.
struct Vorabstart {
    std::shared_ptr<clDDEConvObjekt> konversation;
    const DDELink* link = nullptr;  // names the server and topic to open again
    std::string item;
    std::uint32_t format = ddeml::CF_TEXT;
    std::uint32_t transaktion = 0;
    std::int64_t seitMs = 0;  // the wait counts from the send
    bool wartet = false;      // held unsent by the client
    int neu = 0;              // asked again after its connection went
    enum class Stand { Offen, Unterwegs, Angenommen, Abgelehnt, Stumm, Getrennt } stand = Stand::Offen;
};

struct Vorabstarts {
    std::vector<Vorabstart> starts;
    bool geaendert = false;
};

// What a start waits for its answer (StarteSchleife's time-out) and how many
// a conversation asks at once (each is a connection of the server's): at
// most HoechsteVorabstarte that are still quick, and at most as many in all
// as the socket client sends at once. A start not answered within
// VorabstartZuegigMs is slow and leaves its place among the quick ones to
// the next, so items that never answer hold none behind them; and every
// item is asked in text before any is asked again in the table format.
constexpr std::int64_t VorabstartFristMs = 2000;
constexpr std::int64_t VorabstartZuegigMs = 250;
constexpr std::size_t HoechsteVorabstarte = 16;
constexpr std::size_t HoechsteVorabstarteInAllem = 64;

// A server that ends and returns during the round: its server and topic are
// opened at most so often, a start asked again at most so often.
constexpr int HoechsteOeffnungen = 3;
constexpr int HoechsteNeuversuche = 2;

bool zuegig(const Vorabstart& v, std::int64_t jetzt) { return v.wartet || jetzt - v.seitMs < VorabstartZuegigMs; }

bool erledigt(Vorabstart::Stand s) {
    using S = Vorabstart::Stand;
    return s == S::Angenommen || s == S::Abgelehnt || s == S::Stumm || s == S::Getrennt;
}

// No answer, or not the loop: the table format next, else the end.
void gescheitert(Vorabstart& v, bool zeitablauf) {
    v.transaktion = 0;
    if (v.format == ddeml::CF_TEXT && DDEModul::TabellenFormat != 0) {
        v.format = DDEModul::TabellenFormat;
        v.stand = Vorabstart::Stand::Offen;
        return;
    }
    v.stand = zeitablauf ? Vorabstart::Stand::Stumm : Vorabstart::Stand::Abgelehnt;
}

// Its connection went before it was answered: asked anew, in text first.
void nochmal(Vorabstart& v) {
    v.transaktion = 0;
    v.format = ddeml::CF_TEXT;
    v.stand = ++v.neu > HoechsteNeuversuche ? Vorabstart::Stand::Getrennt : Vorabstart::Stand::Offen;
}

// The conversations of one round: a server and topic that could not be
// connected are not tried again in it (a server that takes the connection
// and never answers costs the round one wait, not one per title).
class Rundenkonversationen {
public:
    std::shared_ptr<clDDEConvObjekt> zu(const DDELink& link) {
        const std::string schluessel = Hauptmodul::BildeConvKey(link.server(), link.thema());
        if (gescheitert_.count(schluessel)) return nullptr;
        if (auto c = DDEModul::SucheKonversation(link); c && c->hconv != 0) return c;
        if (++geoeffnet_[schluessel] > HoechsteOeffnungen) {
            gescheitert_.insert(schluessel);
            return nullptr;
        }
        std::uint32_t fehler = 0;
        std::shared_ptr<clDDEConvObjekt> c;
        schritt([&] { c = KonversationFuer(link, fehler); });
        if (!c) {
            gescheitert_.insert(schluessel);
            return nullptr;
        }
        if (std::find(alle_.begin(), alle_.end(), c) == alle_.end()) alle_.push_back(c);
        return c;
    }
    const std::vector<std::shared_ptr<clDDEConvObjekt>>& alle() const { return alle_; }

private:
    std::set<std::string> gescheitert_;
    std::map<std::string, int> geoeffnet_;
    std::vector<std::shared_ptr<clDDEConvObjekt>> alle_;
};

// A title of the round, waiting for its links' answers.
struct Auftrag {
    std::shared_ptr<clDDETitelObjekt> titel;
    bool schriebe = true;
    // Its advise links (in DDEVerbinden's order) and their starts asked beforehand.
    std::vector<std::pair<const DDELink*, std::size_t>> fragen;
    bool fertig = false;
};

// Every link DDEVerbinden connects, in its order.
std::vector<const DDELink*> genutzteLinks(const clDDETitelObjekt& t) {
    std::vector<const DDELink*> links;
    if (t.InitLink.istFeld()) links.push_back(&t.InitLink);
    links.push_back(&t.CloseLink);
    if (t.UseDate != 0) links.push_back(&t.DateLink);
    if (t.UseTime) links.push_back(&t.TimeLink);
    if (t.UseVolume) links.push_back(&t.VolumeLink);
    return links;
}

}  // namespace

void VerbindeTitel(const std::vector<Verbindeauftrag>& auftraege, bool melden) {
    using Hauptmodul::DDEEndet;
    auto& dde = DDEModul::DDE();
    Rundenkonversationen konversationen;
    const auto zustand = std::make_shared<Vorabstarts>();
    auto& starts = zustand->starts;
    std::vector<Auftrag> liste;
    // Until its turn, each title counts as being connected: it is neither
    // edited nor deleted under the round.
    struct Rundenmarken {
        std::vector<Auftrag>& liste;
        ~Rundenmarken() {
            for (Auftrag& g : liste) g.titel->InVerbindungsrunde = false;
        }
    } marken{liste};
    liste.reserve(auftraege.size());
    // The starts to ask. A title's conversations are opened when it starts.
    for (const Verbindeauftrag& a : auftraege) {
        if (DDEEndet) return;
        Auftrag& g = liste.emplace_back(Auftrag{a.titel, a.schriebe, {}, false});
        g.titel->InVerbindungsrunde = true;
        for (const DDELink* link : g.titel->AdviseLinks()) {
            if (link->item().empty() || zuAnsi(link->item()).size() > ddeml::LaengsterName) continue;
            const auto c = konversationen.zu(*link);
            if (DDEEndet) return;
            if (!c) break;  // the title finds out when it starts
            const std::string item = klein(link->item());
            std::size_t i = 0;
            while (i < starts.size() && !(starts[i].konversation == c && klein(starts[i].item) == item)) ++i;
            if (i == starts.size()) {
                Vorabstart v;
                v.konversation = c;
                v.link = link;
                v.item = link->item();
                starts.push_back(std::move(v));
            }
            g.fragen.emplace_back(link, i);
        }
    }
    auto verbinde = [&](Auftrag& g) {
        g.fertig = true;
        clDDETitelObjekt& t = *g.titel;
        t.InVerbindungsrunde = false;
        if (!Hauptmodul::Titel.haelt(g.titel) || t.Aktiv) return;
        // The first link that failed decides, as in DDEVerbinden: one never
        // answered is not asked again, nor is a server and topic that could
        // not be connected in this round.
        for (const auto& [link, i] : g.fragen) {
            const Vorabstart& v = starts[i];
            if (v.stand == Vorabstart::Stand::Angenommen) {
                if (v.format != ddeml::CF_TEXT) v.konversation->MerkeFormat(v.item, v.format);
                v.konversation->MerkeBeantwortet(v.item, v.format);
                continue;
            }
            if (v.stand == Vorabstart::Stand::Stumm) {
                t.StartNichtBeantwortet(*link);
                return;
            }
            if (v.stand == Vorabstart::Stand::Getrennt) {
                t.KeineKonversation(*link, melden);
                return;
            }
            break;
        }
        for (const DDELink* link : genutzteLinks(t)) {
            if (!konversationen.zu(*link)) {
                if (!DDEEndet) t.KeineKonversation(*link, melden);
                return;
            }
            if (DDEEndet) return;
        }
        const bool verbunden = t.DDEVerbinden();
        if (DDEEndet) return;
        // A start the title did not reach keeps no answer for a later one.
        for (const auto& [link, i] : g.fragen) starts[i].konversation->MerkeBeantwortet(starts[i].item, 0);
        // Taken out of the collection while it waited: it records nothing.
        if (verbunden && !Hauptmodul::Titel.haelt(g.titel)) {
            t.DDETrennen();
            return;
        }
        t.WriteToFile(verbunden && g.schriebe);
        if (t.HatZeile) Hauptmodul::SetzeZeilentext(t.TitelWKN, spalte::DDEStatus, t.Aktiv ? "Aktiv" : "Inaktiv");
    };
    for (;;) {
        if (DDEEndet) return;
        zustand->geaendert = false;
        bool weiter = false;  // something changed that is to be looked at at once
        // Ask what is open, as many at once per conversation as allowed; a
        // conversation its server ended is opened again for them.
        struct Belegung {
            std::size_t alle = 0, zuegige = 0;
        };
        std::map<const clDDEConvObjekt*, Belegung> unterwegs;
        const std::int64_t jetzt = monotonMs();
        for (const Vorabstart& v : starts) {
            if (v.stand != Vorabstart::Stand::Unterwegs) continue;
            Belegung& b = unterwegs[v.konversation.get()];
            ++b.alle;
            if (zuegig(v, jetzt)) ++b.zuegige;
        }
        // The text format of every start first, then the table format.
        for (std::size_t j = 0; j < 2 * starts.size(); ++j) {
            const std::size_t i = j % starts.size();
            Vorabstart& v = starts[i];
            if (v.stand != Vorabstart::Stand::Offen || (v.format == ddeml::CF_TEXT) != (j < starts.size())) continue;
            if (v.konversation->hconv == 0) {
                const auto c = konversationen.zu(*v.link);
                if (DDEEndet) return;
                if (!c) {
                    v.stand = Vorabstart::Stand::Getrennt;
                    continue;
                }
                v.konversation = c;
            }
            Belegung& b = unterwegs[v.konversation.get()];
            if (b.zuegige >= HoechsteVorabstarte || b.alle >= HoechsteVorabstarteInAllem) continue;
            std::uint32_t nummer = 0, fehler = 0;
            const std::weak_ptr<Vorabstarts> schwach = zustand;
            const std::uint32_t format = v.format;
            const int neu = v.neu;
            schritt([&] {
                dde.letzterFehler(DDEModul::DDEInstanz);
                nummer = dde.pruefeAdviseAsynchron(
                    v.konversation->hconv, v.item, format,
                    [schwach, i, format, neu](std::uint32_t fehler, std::vector<std::uint8_t>) {
                        const auto z = schwach.lock();
                        if (!z || i >= z->starts.size()) return;
                        Vorabstart& w = z->starts[i];
                        if (w.stand != Vorabstart::Stand::Unterwegs || w.format != format || w.neu != neu) return;
                        if (fehler == ddeml::DMLERR_NO_ERROR)
                            w.stand = Vorabstart::Stand::Angenommen;
                        else if (fehler == ddeml::DMLERR_SERVER_DIED || fehler == ddeml::DMLERR_NO_CONV_ESTABLISHED)
                            nochmal(w);
                        else
                            gescheitert(w, false);
                        z->geaendert = true;
                    });
                if (nummer == 0) fehler = dde.letzterFehler(DDEModul::DDEInstanz);
            });
            if (DDEEndet) return;
            if (nummer == 0 && fehler == ddeml::DMLERR_NO_CONV_ESTABLISHED) {
                // The client lost the conversation; the news of its end comes
                // a turn later: it is taken as ended now.
                const auto c = v.konversation;
                schritt([&] { c->DDETrennen(true); });
                nochmal(v);
                weiter = true;
                continue;
            }
            if (nummer == 0) {
                // Not to be asked so: the title's own start finds out.
                v.stand = Vorabstart::Stand::Abgelehnt;
                continue;
            }
            v.transaktion = nummer;
            v.stand = Vorabstart::Stand::Unterwegs;
            v.seitMs = jetzt;
            v.wartet = true;
            ++b.alle;
            ++b.zuegige;
        }
        // Those whose conversation ended (their asks went with it), and those
        // whose answer did not come in time.
        std::int64_t naechsteFrist = -1;
        for (Vorabstart& v : starts) {
            if (v.stand != Vorabstart::Stand::Unterwegs) continue;
            if (v.konversation->hconv == 0) {
                nochmal(v);
                weiter = true;
                continue;
            }
            if (v.wartet) {
                v.wartet = dde.wartetAufVersand(v.konversation->hconv, v.transaktion);
                v.seitMs = jetzt;
            }
            if (!v.wartet && jetzt - v.seitMs >= VorabstartFristMs) {
                schritt([&] { dde.gibAuf(v.konversation->hconv, v.transaktion); });
                gescheitert(v, true);
                weiter = true;  // the table format is asked at once
                continue;
            }
            // Its place among the quick ones is free once it is slow.
            const std::int64_t frist = v.seitMs + (zuegig(v, jetzt) ? VorabstartZuegigMs : VorabstartFristMs);
            if (naechsteFrist < 0 || frist < naechsteFrist) naechsteFrist = frist;
        }
        if (DDEEndet) return;
        if (weiter) continue;
        // Every title whose answers are in starts its links now, in the round's order.
        bool alle = true;
        for (Auftrag& g : liste) {
            if (g.fertig) continue;
            const bool bereit = std::all_of(g.fragen.begin(), g.fragen.end(),
                                            [&](const auto& f) { return erledigt(starts[f.second].stand); });
            if (!bereit) {
                alle = false;
                continue;
            }
            verbinde(g);
            if (DDEEndet) return;
        }
        if (alle) break;
        // Until an answer comes or the next wait is over.
        const std::int64_t warten = naechsteFrist < 0 ? 50 : std::max<std::int64_t>(1, naechsteFrist - monotonMs());
        ereignisse().warteBis([&] { return zustand->geaendert || DDEEndet; }, std::chrono::milliseconds(warten));
    }
    for (Vorabstart& v : starts)
        if (v.stand == Vorabstart::Stand::Unterwegs && v.transaktion != 0 && v.konversation->hconv != 0)
            schritt([&] { dde.gibAuf(v.konversation->hconv, v.transaktion); });
    // A conversation only the failed starts opened ends.
    std::vector<std::shared_ptr<clDDEConvObjekt>> offen = konversationen.alle();
    for (const Vorabstart& v : starts)
        if (std::find(offen.begin(), offen.end(), v.konversation) == offen.end()) offen.push_back(v.konversation);
    for (const auto& c : offen) {
        if (DDEEndet) return;
        if (c->hconv != 0) schritt([&] { c->CheckeStatus(); });
    }
}

}  // namespace vqx::dde
