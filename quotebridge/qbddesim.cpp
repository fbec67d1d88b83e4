// qbddesim: a DDE server for trying quotebridge's requests by hand.
//   qbddesim [Dienst]      (default "TaipanKursStamm"; ends with Ctrl+C)
// Every topic is accepted. Text items ("CF_TEXT") are answered with
// "<Thema>|<Item>" and a terminating zero; price series
// ("TP_SVR_KursReiheLuecke") with 20 daily records from 2 January 2023 on,
// a price per topic and item in the record's second half.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "quotebridge/ddesocket.h"

using namespace vqx::quotebridge;

namespace {

std::atomic<bool> halt{false};

void beende(int) { halt.store(true); }

class Simulator : public DDEDienst {
public:
    bool nimmtThemaAn(std::string_view) override { return true; }
    bool beantworte(std::string_view thema, std::string_view item, std::string_view format,
                    std::vector<std::uint8_t>& daten) override {
        if (format == CF_TEXT_NAME) {
            const std::string text = std::string(thema) + "|" + std::string(item);
            daten.assign(text.begin(), text.end());
            daten.push_back(0);
            return true;
        }
        if (format != "TP_SVR_KursReiheLuecke") return false;
        constexpr std::uint16_t Anzahl = 20;
        constexpr std::uint32_t ErsterTag = 693960 + 44928;  // 2023-01-02 as an OLE day plus the offset
        std::uint32_t saat = 2166136261u;
        for (char c : std::string(thema) + "|" + std::string(item)) saat = (saat ^ std::uint8_t(c)) * 16777619u;
        float kurs = 10.0f + float(saat % 9000) / 100.0f;
        daten.assign(2 + Anzahl * 8, 0);
        std::memcpy(daten.data(), &Anzahl, 2);
        for (std::uint32_t i = 0; i < Anzahl; ++i) {
            const std::uint32_t tag = ErsterTag + i;
            saat = saat * 1103515245u + 12345u;
            kurs *= 1.0f + (float((saat >> 16) % 200) - 100.0f) / 10000.0f;
            std::memcpy(daten.data() + 2 + i * 8, &tag, 4);
            std::memcpy(daten.data() + 6 + i * 8, &kurs, 4);
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "TaipanKursStamm";
    DDESocketServer server;
    std::string fehler;
    if (!server.oeffne(name, fehler)) {
        std::fprintf(stderr, "%s\n", fehler.c_str());
        return 1;
    }
    std::signal(SIGINT, beende);
    std::signal(SIGTERM, beende);
    std::fprintf(stderr, "DDE-Dienst \"%s\" bereit: %s\n", name.c_str(), server.pfad().c_str());
    Simulator simulator;
    server.bediene(simulator, halt);
    return 0;
}
