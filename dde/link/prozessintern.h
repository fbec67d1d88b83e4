#pragma once
// A DDE client whose servers live in this process: qbddesim's simulated
// services (quotebridge/ddesim.h) in tests, or the scripted Tabellendienst of
// unit tests. It answers as the socket client does (busy, slow and stopped
// services, time-outs, callbacks a loop turn later) and counts what it was
// asked, so a test sees every transaction.
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "dde/link/basis.h"
#include "quotebridge/ddetransport.h"

namespace vqx::dde {

class ProzessinterneDDE final : public DDEBasis {
public:
    ProzessinterneDDE();
    ~ProzessinterneDDE() override;

    // A service under its name (names ignore case); the service must outlive
    // this client or be taken back with nimmZurueck.
    void melde(const std::string& name, quotebridge::DDEDienst& dienst);
    void nimmZurueck(const std::string& name);
    // The service stops: its conversations end (XTYP_DISCONNECT a turn later)
    // and it takes no connections until it is started again.
    void stoppe(const std::string& name);
    void starte(const std::string& name);
    // Asks every advise loop's service; changed answers go out a turn later.
    // A timer asks every `takt` too, while loops exist.
    void pruefeAdvise();
    std::chrono::milliseconds takt{20};
    // A loop's first value goes out at once (as qbddesim sends it); false: a
    // loop sends changes only, as a server that posts on change.
    bool ersterWert = true;

    // A server's own notification (fakes): advise data or the end of a
    // conversation, as the server would post it.
    void sendeAdvise(HCONV hconv, const std::string& item, std::uint32_t format, std::vector<std::uint8_t> daten);
    void sendeTrennung(HCONV hconv);

    // What initialisiere and beende answer.
    std::uint32_t initialisierungsfehler = ddeml::DMLERR_NO_ERROR;
    std::uint32_t instanzkennung = 1;
    bool beendenScheitert = false;

    struct Zaehler {
        int verbunden = 0, getrennt = 0, advStart = 0, advStopp = 0, anfragen = 0;
    } zaehler;
    // Every transaction: "ADVSTART", "ADVSTOP" or "REQUEST", then service,
    // topic, item and format name, each after a blank.
    std::vector<std::string> protokoll;
    // Open conversations (service and topic as asked for).
    std::size_t gespraeche() const { return gespraeche_.size(); }
    // Advise loops that run.
    std::size_t schleifen() const;

    std::uint32_t initialisiere(std::uint32_t& instanz, DDERueckruf rueckruf) override;
    bool beende(std::uint32_t instanz) override;
    HCONV verbinde(std::uint32_t instanz, std::string_view dienst, std::string_view thema) override;
    bool trenne(HCONV hconv) override;
    bool transaktion(HCONV hconv, std::string_view item, std::uint32_t format, std::uint32_t typ, int zeitlimitMs,
                     std::vector<std::uint8_t>* daten) override;
    // Answered when the service's delay has passed on the clock of uhr()
    // (looked at every loop turn while one waits); busy and refused as the
    // service says then.
    std::uint32_t frageAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                 DDEAbschluss fertig) override;
    bool gibAuf(HCONV hconv, std::uint32_t transaktion) override;
    // Every request goes out at once.
    bool wartetAufVersand(HCONV, std::uint32_t) override { return false; }
    // Asynchronous requests not yet answered.
    std::size_t offeneAnfragen() const { return offen_.size(); }

private:
    struct Offen {
        std::uint32_t transaktion;
        HCONV hconv;
        std::string item, format;  // Windows-1252, as the service sees them
        std::chrono::steady_clock::time_point faellig;
        DDEAbschluss fertig;
    };
    void beantworteFaellige();
    // A known conversation's request: its protocol line and count.
    bool zaehle(HCONV hconv, std::string_view item, std::uint32_t typ, const std::string& format);
    struct Schleife {
        std::string item, format;  // Windows-1252, as the service sees them
        std::vector<std::uint8_t> letzte;
        bool gesendet = false;
    };
    struct Gespraech {
        std::string dienstname;  // the service's key
        std::string dienst, thema, themaAnsi;
        std::vector<Schleife> schleifen;
    };
    struct Dienst {
        quotebridge::DDEDienst* dienst = nullptr;
        bool gestoppt = false;
    };
    Dienst* finde(std::string_view name);
    std::map<std::string, Dienst> dienste_;  // by lower-case name
    std::map<HCONV, Gespraech> gespraeche_;
    HCONV naechste_ = 1;
    std::unique_ptr<QTimer> zeitgeber_;
    std::vector<Offen> offen_;
    std::unique_ptr<QTimer> nachzuegler_;  // every turn while offen_ holds any
};

}  // namespace vqx::dde
