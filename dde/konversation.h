#pragma once
// clDDEConvObjekt: one DDE conversation (a server and a topic), shared by
// every link and title that uses the pair. It keeps the advise loops it runs,
// counted: a second title that starts a loop on the same item joins it, and
// only the last one to stop it ends it on the server.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dde/link/ddeml.h"

namespace vqx::dde {

class clDDEConvObjekt : public std::enable_shared_from_this<clDDEConvObjekt> {
public:
    clDDEConvObjekt() = default;
    clDDEConvObjekt(std::string server, std::string topic) : IDServer(std::move(server)), IDTopic(std::move(topic)) {}
    // A conversation still open when the last holder lets go is disconnected.
    ~clDDEConvObjekt();
    clDDEConvObjekt(const clDDEConvObjekt&) = delete;
    clDDEConvObjekt& operator=(const clDDEConvObjekt&) = delete;

    std::string IDServer;
    std::string IDTopic;
    HCONV hconv = 0;  // 0: not connected

    // Ends the conversation when no title has a started link on it any more.
    void CheckeStatus();
    // Leaves the collection, stops the active titles that use it and
    // disconnects (not when the server ended it: its handle is dead).
    bool DDETrennen(bool ServerHatGetrennt);
    bool DDEVerbinden();
    std::string ConvKey() const;

    // An advise loop on the item: joined when it runs, else started in
    // CF_TEXT and, refused, in the table format. Each start is asked on a
    // side connection first (a client that cannot ask so starts it at
    // once): one its server does not answer costs this start its wait and
    // never the conversation's own connection. False with the DDE error in
    // `fehler` (0x4000, a time-out, when the server did not answer).
    bool StarteSchleife(const std::string& item, std::uint32_t& fehler);
    // The format the server was found to take the item's loop in when it
    // left the text format unanswered: StarteSchleife asks in it first, so
    // the start does not wait for that answer again.
    void MerkeFormat(const std::string& item, std::uint32_t format);
    // The item's start was just answered in `format` on a side connection
    // (a round that asked it beforehand): StarteSchleife starts it on the
    // conversation without asking so again (the next start only; 0: none).
    void MerkeBeantwortet(const std::string& item, std::uint32_t format);
    // One user fewer; the last one sends ADVSTOP in the loop's own format.
    // True when no loop of the item runs any more on this side.
    bool StoppeSchleife(const std::string& item, std::uint32_t& fehler);
    std::size_t Schleifen() const { return schleifen_.size(); }
    int Nutzer(const std::string& item) const;

private:
    struct Schleife {
        std::string item;
        std::uint32_t format = 0;
        int nutzer = 0;
    };
    std::map<std::string, Schleife> schleifen_;  // by lower-case item
    std::map<std::string, std::uint32_t> formate_;  // by lower-case item
    std::map<std::string, std::uint32_t> beantwortet_;  // by lower-case item: asked beforehand, in this format
};

}  // namespace vqx::dde
