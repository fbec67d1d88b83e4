/*
 * Opens, shares and ends one DDE conversation and counts the users of each advise loop on it. A
 * start first tries each format on a side connection and only then on the conversation itself; a
 * stop reaches the server only with the last user. Waiting runs the event loop, so other calls can
 * change hconv and the loop table meanwhile, and the code looks both up again after each wait.
 * CheckeStatus ends the conversation through DDETrennen once no loop or started link needs it.
 */
#include "dde/konversation.h"

#include <optional>

#include "dde/modul.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"

namespace vqx::dde {

clDDEConvObjekt::~clDDEConvObjekt() {
    if (hconv == 0) return;
    // A destructor that lets an exception out ends the program, so a failed disconnect is
    // swallowed.
    try {
        DDEModul::DDE().trenne(hconv);
    } catch (...) {
    }
}

std::string clDDEConvObjekt::ConvKey() const { return Hauptmodul::BildeConvKey(IDServer, IDTopic); }

// Can be called repeatedly: an open conversation is kept, and any failure leaves hconv at 0, so a
// later call tries afresh.
bool clDDEConvObjekt::DDEVerbinden() {
    if (hconv != 0) return true;
    if (DDEModul::DDEInstanz == 0) return false;
    try {
        hconv = DDEModul::DDE().verbinde(DDEModul::DDEInstanz, IDServer, IDTopic);
    } catch (...) {
        hconv = 0;
    }
    return hconv != 0;
}

// The order matters: first out of the collection, then the titles are stopped while the handle
// still works, and the disconnect comes last. When the server ended the conversation, the handle
// and the loops are dropped before the titles are told.
bool clDDEConvObjekt::DDETrennen(bool ServerHatGetrennt) {
    const auto halt = weak_from_this().lock();  // taking it out of the collection must not end it here
    try {
        const std::string schluessel = std::to_string(hconv);
        // The collection is keyed by the handle's number, so the entry found is removed only if it
        // is this very object and not another one under the same key.
        if (hconv != 0 && Hauptmodul::Konversationen.finde(schluessel).get() == this)
            Hauptmodul::Konversationen.entferne(schluessel);
        if (ServerHatGetrennt) {
            hconv = 0;  // dead: nothing to disconnect
            // With the table empty, a StoppeSchleife called while the titles stop returns at once
            // and sends nothing to the dead conversation.
            schleifen_.clear();
        }
        const std::string meiner = ConvKey();
        for (const auto& t : Hauptmodul::Titel.reihe()) {
            // Stopping one title may change the collection, so each title is checked to be still
            // held before it is used.
            if (!Hauptmodul::Titel.haelt(t) || !t->Aktiv) continue;
            const bool nutzt = t->ConvKey(t->CloseLink) == meiner || t->ConvKey(t->VolumeLink) == meiner ||
                               (t->UseDate != 0 && t->ConvKey(t->DateLink) == meiner) ||
                               (t->UseTime && t->ConvKey(t->TimeLink) == meiner);
            if (nutzt) t->DDETrennen();
        }
        if (ServerHatGetrennt) return true;
        // A nested call made while the titles stopped may already have disconnected; the handle
        // must not be given back twice.
        if (hconv == 0) return false;
        const bool gut = DDEModul::DDE().trenne(hconv);
        hconv = 0;
        schleifen_.clear();
        return gut;
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
        return false;
    }
}

void clDDEConvObjekt::CheckeStatus() {
    // DDETrennen may take this object out of the collection, so it is held until the method is
    // done.
    const auto halt = weak_from_this().lock();
    try {
        // Needed while a loop runs on it, or while a title that is active (or
        // being connected) has a started link on it, whatever kind of link.
        bool gebraucht = !schleifen_.empty();
        const std::string meiner = ConvKey();
        for (const auto& t : Hauptmodul::Titel.reihe()) {
            if (gebraucht) break;
            if (!t->Aktiv && !t->Verbindet()) continue;
            gebraucht = (t->CloseAktiv && t->ConvKey(t->CloseLink) == meiner) ||
                        (t->UseVolume && t->VolumeAktiv && t->ConvKey(t->VolumeLink) == meiner) ||
                        (t->DateAktiv && t->ConvKey(t->DateLink) == meiner) ||
                        (t->TimeAktiv && t->ConvKey(t->TimeLink) == meiner);
        }
        if (!gebraucht) DDETrennen(false);
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
}

// Names are compared in lower case, as in the whole loop table; 0 means that no loop runs on the
// item.
int clDDEConvObjekt::Nutzer(const std::string& item) const {
    auto it = schleifen_.find(klein(item));
    return it == schleifen_.end() ? 0 : it->second.nutzer;
}

namespace {

// An advise start asked on a side connection, waited for (2 s from its
// send, as the start itself): its error, or nullopt from a client that
// cannot ask so.
std::optional<std::uint32_t> frageVorab(const clDDEConvObjekt& c, const std::string& item, std::uint32_t format) {
    auto& dde = DDEModul::DDE();
    struct Antwort {
        bool da = false;
        std::uint32_t fehler = 0;
    };
    // Shared with the callback, because an answer may come after this function gave up and its
    // locals are gone.
    const auto antwort = std::make_shared<Antwort>();
    // The handle at the start: a different value in c.hconv later means that the conversation
    // ended or was replaced during the wait.
    const HCONV hconv = c.hconv;
    const std::uint32_t nummer =
        dde.pruefeAdviseAsynchron(hconv, item, format, [antwort](std::uint32_t fehler, std::vector<std::uint8_t>) {
            antwort->da = true;
            antwort->fehler = fehler;
        });
    if (nummer == 0) return std::nullopt;
    constexpr auto frist = std::chrono::milliseconds(2000);
    // Held unsent by the client, it waits for its send first (as long again at most).
    ereignisse().warteBis([&] { return antwort->da || c.hconv != hconv || !dde.wartetAufVersand(hconv, nummer); },
                          frist);
    // The second limit counts from the send, so a request held back for 1.5 s still gets its full
    // 2 s for the answer.
    ereignisse().warteBis([&] { return antwort->da || c.hconv != hconv; }, frist);
    if (antwort->da) return antwort->fehler;
    // Withdraws the unanswered request. On a changed handle there is nothing to withdraw, and the
    // caller gets "no conversation" instead of a time-out.
    if (c.hconv == hconv) dde.gibAuf(hconv, nummer);
    return c.hconv == hconv ? ddeml::DMLERR_ADVACKTIMEOUT : ddeml::DMLERR_NO_CONV_ESTABLISHED;
}

}  // namespace

// Every true result has added exactly one user, which one StoppeSchleife takes off again; a false
// result adds none and sets fehler.
bool clDDEConvObjekt::StarteSchleife(const std::string& item, std::uint32_t& fehler) {
    const auto halt = weak_from_this().lock();
    const std::string k = klein(item);
    // What a round just asked serves this start only.
    std::uint32_t beantwortet = 0;
    if (auto b = beantwortet_.find(k); b != beantwortet_.end()) {
        beantwortet = b->second;
        // Erased even if the start only joins a running loop, so an old answer cannot spare a
        // later start its question.
        beantwortet_.erase(b);
    }
    if (auto it = schleifen_.find(k); it != schleifen_.end()) {
        ++it->second.nutzer;
        return true;
    }
    auto& dde = DDEModul::DDE();
    // Text first; a server that refuses it may take the table format.
    std::uint32_t erster = ddeml::CF_TEXT, zweiter = DDEModul::TabellenFormat;
    // A remembered table format moves to the front; text is then the second choice.
    if (auto f = formate_.find(k); f != formate_.end() && f->second == zweiter) std::swap(erster, zweiter);
    std::uint32_t vorab = 0;  // the side connection's error
    for (const std::uint32_t format : {erster, zweiter}) {
        // A format number of 0 stands for no usable format and is skipped; so is the rest once the
        // conversation is gone.
        if (format == 0 || hconv == 0) continue;
        if (format != beantwortet) {
            const auto antwort = frageVorab(*this, item, format);
            if (auto s = schleifen_.find(k); s != schleifen_.end()) {  // a nested start made it meanwhile
                ++s->second.nutzer;
                return true;
            }
            if (antwort && *antwort != ddeml::DMLERR_NO_ERROR) {
                vorab = *antwort;
                // A refusal or time-out on the side connection moves on to the other format
                // without a start on the conversation.
                continue;
            }
            if (hconv == 0) break;
        }
        // The side connection's earlier error no longer counts: if text was refused there but the
        // table format is now tried for real and fails, the error reported is that of the real
        // start.
        vorab = 0;
        if (dde.transaktion(hconv, item, format, ddeml::XTYP_ADVSTART, 2000, nullptr)) {
            auto& s = schleifen_[k];  // a nested start may have made it meanwhile
            // A count of 0 shows that the entry was just created here; one made by a nested start
            // keeps its own format and is only counted up.
            if (s.nutzer == 0) s = {item, format, 0};
            ++s.nutzer;
            return true;
        }
    }
    fehler = hconv == 0 ? ddeml::DMLERR_NO_CONV_ESTABLISHED
                        : (vorab != 0 ? vorab : dde.letzterFehler(DDEModul::DDEInstanz));
    return false;
}

void clDDEConvObjekt::MerkeFormat(const std::string& item, std::uint32_t format) { formate_[klein(item)] = format; }

void clDDEConvObjekt::MerkeBeantwortet(const std::string& item, std::uint32_t format) {
    if (format == 0)
        beantwortet_.erase(klein(item));
    else
        beantwortet_[klein(item)] = format;
}

// With two users the first stop lowers the count to 1 and sends nothing; the second removes the
// entry and sends ADVSTOP. An unknown item counts as stopped.
bool clDDEConvObjekt::StoppeSchleife(const std::string& item, std::uint32_t& fehler) {
    const auto halt = weak_from_this().lock();
    auto it = schleifen_.find(klein(item));
    if (it == schleifen_.end()) return true;
    if (--it->second.nutzer > 0) return true;
    // Copied because erasing ends the entry, while the stop still needs its spelling and format.
    // The entry goes first, so a failed stop leaves no loop counted here.
    const Schleife s = it->second;
    schleifen_.erase(it);
    if (hconv != 0 && !DDEModul::DDE().transaktion(hconv, s.item, s.format, ddeml::XTYP_ADVSTOP, 5000, nullptr)) {
        fehler = DDEModul::DDE().letzterFehler(DDEModul::DDEInstanz);
        return false;
    }
    return true;
}

}  // namespace vqx::dde
