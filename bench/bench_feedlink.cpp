// feedlink's decoder and replay, each beside a baseline:
//   BM_CopyBlock/e     memcpy of a block of encoding e into a 2500-byte buffer
//                      and one pass over its bytes (60-300-byte blocks)
//   BM_DecodeBlock/e   the same blocks through TApiConvertRecord, filters on
//   BM_ReadDump        a buffered sequential read of a dump of several MB
//                      (length prefix, block) as it lies in the page cache
//   BM_Replay          the same file replayed through TApiReadRecord
//   BM_ReplayDrop      the same file through TApiReadAndDropRecord (the
//                      replay transport without decoding)
//   BM_LoopbackRaw     4096-byte messages written to a loopback TCP socket
//                      and read from it with plain recv calls
//   BM_TcpReceive      the same messages sent by the simulated server in
//                      process and read through TApiReadRecord (framing,
//                      copy to the raw block, decoding)
//   BM_TcpReceiveDrop  the same through TApiReadAndDropRecord (the session
//                      without decoding)
//   BM_TcpReceiveKomprimiert  the same as BM_TcpReceive, compressed
// Times are per block; after the table the ratios of the medians.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/benchhilfe.h"
#include "feedlink/feedlink.h"
#include "feedlink/kodierer.h"
#include "feedlink/sim/simvodidaz.h"
#include "feedlink/uhr.h"

namespace {

using vqx::feedlink::Bruch;
using vqx::feedlink::Bytes;
using vqx::feedlink::Marktblock;

constexpr int BloeckeJeKodierung = 256;

// A trade or quote as the server sends them: symbol, prices, sizes, a time,
// sometimes a text; 60 to 300 bytes.
Bytes marktblock(int kodierung, std::mt19937& z) {
    bool handel = z() % 2 == 0;
    Marktblock m(kodierung, handel ? 1 : 2, 1, std::uint8_t(40 + z() % 20));
    m.symbol(std::string("SYM") + std::to_string(z() % 10000));
    std::uint32_t preis = 10000 + z() % 5000;
    const int felder = 10 + int(z() % 40);
    for (int i = 0; i < felder; ++i) {
        std::uint16_t id = std::uint16_t(kodierung == 0 ? 2 + (i % 50) : 2 + i * 3);
        switch (i % 6) {
            case 0:
            case 1:
                m.bruch(std::uint16_t(kodierung == 0 ? std::array<int, 4>{2, 4, 6, 10}[i % 4] : id),
                        Bruch(false, 2, preis + std::uint32_t(i)));
                break;
            case 2:
                m.ganz(std::uint16_t(kodierung == 0 ? 3 + 2 * (i % 20) % 40 : id),
                       std::int32_t(z() % 100000));
                break;
            case 3:
                m.klein(std::uint16_t(kodierung == 0 ? 1 : id), std::uint8_t(z()));
                break;
            case 4:
                if (i % 12 == 4)
                    m.text(std::uint16_t(kodierung == 0 ? 29 : id), "Xetra Handel");
                else
                    m.ganz(std::uint16_t(kodierung == 0 ? 5 : id), std::int32_t(z()));
                break;
            default:
                if (kodierung == 2 && i % 18 == 5)
                    m.doppelt(id, double(preis) / 100.0);
                else
                    m.ganz(std::uint16_t(kodierung == 0 ? 7 : id), std::int32_t(z() % 1000));
        }
        if (m.bytes().size() > 280) break;
    }
    while (m.bytes().size() < 60) m.ganz(std::uint16_t(kodierung == 0 ? 9 : 700), 1);
    return m.bytes();
}

const std::vector<Bytes>& bloecke(int kodierung) {
    static std::vector<Bytes> v[3];
    if (v[kodierung].empty()) {
        std::mt19937 z(std::uint32_t(4711 + kodierung));
        for (int i = 0; i < BloeckeJeKodierung; ++i)
            v[kodierung].push_back(marktblock(kodierung, z));
    }
    return v[kodierung];
}

// A session without a server: replay of an empty dump.
void oeffneSitzung() {
    const std::string leer = vqx::bench::ordner() / "leer.dat";
    std::fclose(std::fopen(leer.c_str(), "wb"));
    TApiSetPrintf(nullptr);
    TApiShutDown();
    TApiEmulateFeedServer(leer.c_str());
    if (TApiInitialize(0) != 1) std::abort();
}

void BM_CopyBlock(benchmark::State& state) {
    const auto& b = bloecke(int(state.range(0)));
    static std::uint8_t ziel[2500];
    std::size_t i = 0;
    std::uint32_t summe = 0;
    for (auto _ : state) {
        const Bytes& x = b[i++ % b.size()];
        std::memcpy(ziel, x.data(), x.size());
        for (std::size_t k = 0; k < x.size(); ++k) summe += ziel[k];
        benchmark::DoNotOptimize(summe);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeBlock(benchmark::State& state) {
    const auto& b = bloecke(int(state.range(0)));
    oeffneSitzung();
    static std::uint8_t satz[4096];
    std::size_t i = 0;
    for (auto _ : state) {
        const Bytes& x = b[i++ % b.size()];
        benchmark::DoNotOptimize(TApiConvertRecord(reinterpret_cast<TApiRecord*>(satz), x.data(),
                                                   std::int32_t(x.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// About 8 MB of blocks of all three encodings, with the library's header.
const std::string& dump(std::int64_t* anzahl = nullptr) {
    static std::string pfad;
    static std::int64_t bloeckeImDump = 0;
    if (pfad.empty()) {
        pfad = vqx::bench::ordner() / "feed.dat";
        std::FILE* f = std::fopen(pfad.c_str(), "wb");
        const std::uint8_t kopf[16] = {0xFE, 0xFD, 1, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        std::fwrite(kopf, 1, sizeof kopf, f);
        std::size_t bytes = 0;
        for (std::size_t i = 0; bytes < 8u << 20; ++i) {
            const Bytes& b = bloecke(int(i % 3))[(i / 3) % BloeckeJeKodierung];
            const std::uint8_t laenge[2] = {std::uint8_t(b.size()), std::uint8_t(b.size() >> 8)};
            std::fwrite(laenge, 1, 2, f);
            std::fwrite(b.data(), 1, b.size(), f);
            bytes += b.size() + 2;
            ++bloeckeImDump;
        }
        std::fclose(f);
    }
    if (anzahl) *anzahl = bloeckeImDump;
    return pfad;
}

void BM_ReadDump(benchmark::State& state) {
    std::int64_t anzahl;
    const std::string& pfad = dump(&anzahl);
    static std::uint8_t block[4096];
    for (auto _ : state) {
        std::FILE* f = std::fopen(pfad.c_str(), "rb");
        std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
        std::uint8_t kopf[16], laenge[2];
        std::size_t gelesen = std::fread(kopf, 1, sizeof kopf, f);
        while (std::fread(laenge, 1, 2, f) == 2) {
            std::size_t n = std::size_t(laenge[0] | (laenge[1] << 8));
            gelesen += std::fread(block, 1, n, f);
            benchmark::DoNotOptimize(block);
        }
        std::fclose(f);
        benchmark::DoNotOptimize(gelesen);
    }
    state.SetItemsProcessed(state.iterations() * anzahl);
}

// The end-of-file line of every pass goes to standard output; it is kept
// out of the table.
class OhneAusgabe {
  public:
    OhneAusgabe() {
        std::fflush(stdout);
        alt_ = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~OhneAusgabe() {
        std::fflush(stdout);
        ::dup2(alt_, 1);
        ::close(alt_);
    }

  private:
    int alt_;
};

template <bool Dekodieren>
void replay(benchmark::State& state) {
    std::int64_t anzahl;
    const std::string& pfad = dump(&anzahl);
    static std::uint8_t satz[4096];
    OhneAusgabe still;
    TApiShutDown();
    for (auto _ : state) {
        TApiEmulateFeedServer(pfad.c_str());
        TApiInitialize(0);
        std::int64_t n = 0;
        if (Dekodieren) {
            // Every block of the dump is a market record that decodes.
            while (TApiReadRecord(reinterpret_cast<TApiRecord*>(satz)) > 0) ++n;
        } else {
            while (TApiReadAndDropRecord() > 0) ++n;
        }
        TApiShutDown();
        if (n != anzahl) state.SkipWithError("replay lost blocks");
    }
    state.SetItemsProcessed(state.iterations() * anzahl);
}

void BM_Replay(benchmark::State& state) { replay<true>(state); }
void BM_ReplayDrop(benchmark::State& state) { replay<false>(state); }

// ---------------------------------------------------------------------------
// The TCP session over loopback.

constexpr int StapelNachrichten = 16;

// A large market block that fills a data message: a quote with texts (news
// headlines, names) in encoding 2, 4087 bytes.
Bytes grosserBlock() {
    Marktblock m(2, 2, 1, 213);
    m.symbol("SAP.xe")
        .bruch(4, Bruch(false, 2, 12345))
        .ganz(5, 100)
        .bruch(6, Bruch(false, 2, 12346));
    for (std::uint16_t id = 300; m.bytes().size() + 4 + 127 + 1 <= 4087; ++id) {
        std::string t(127, ' ');
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = char('a' + (id * 7 + i * 3) % 26);
        m.text(id, t);
    }
    Bytes b = m.bytes();
    while (b.size() < 4087) b.push_back(0);  // ends the items in encoding 2
    return b;
}

// The library's clock, which lets the server in process answer while the
// login sleeps.
class Pumpuhr final : public vqx::feedlink::Uhr {
  public:
    vqx::feedlink::sim::SimVodidaz* sim = nullptr;
    vqx::feedlink::Uhr& system = vqx::feedlink::uhr();
    std::int64_t monotonMs() override { return system.monotonMs(); }
    std::int64_t sekundenSeit1970() override { return system.sekundenSeit1970(); }
    void schlafeMs(int ms) override {
        if (sim) sim->takt();
        system.schlafeMs(ms);
    }
};

// Logged in to the server in process; the batch of messages it sends per
// iteration, compressed or not.
struct Strecke {
    explicit Strecke(bool komprimiert) {
        vqx::feedlink::sim::Einstellungen e;
        e.port = 0;
        e.kompressionAb = komprimiert ? 1024 : 0;
        sim = std::make_unique<vqx::feedlink::sim::SimVodidaz>(e);
        sim->setzeAdminStumm(true);
        if (!sim->starte()) std::abort();
        uhr.sim = sim.get();
        vqx::feedlink::setzeUhr(&uhr);
        TApiSetPrintf(nullptr);
        SApiShutDown();
        TApiRealtimeFeedServer();
        if (SApiInitialize("demo", "demo", "127.0.0.1", sim->port(), 16384) != 1) std::abort();
        sim->takt();
        const Bytes n = sim->datennachricht(grosserBlock(), 1);
        for (int i = 0; i < StapelNachrichten; ++i) stapel.insert(stapel.end(), n.begin(), n.end());
    }
    ~Strecke() {
        SApiShutDown();
        vqx::feedlink::setzeUhr(nullptr);
    }
    std::unique_ptr<vqx::feedlink::sim::SimVodidaz> sim;
    Pumpuhr uhr;
    Bytes stapel;
};

void tcpEmpfang(benchmark::State& state, bool komprimiert, bool dekodieren) {
    Strecke s(komprimiert);
    static std::uint8_t satz[16384];
    auto* record = reinterpret_cast<TApiRecord*>(satz);
    for (auto _ : state) {
        s.sim->sendeRoh(s.stapel);
        for (int n = 0; n < StapelNachrichten;) {
            if ((dekodieren ? TApiReadRecord(record) : TApiReadAndDropRecord()) > 0)
                ++n;
            else
                s.sim->takt();  // sends what the socket did not take yet
        }
    }
    state.SetItemsProcessed(state.iterations() * StapelNachrichten);
    state.counters["Bytes/Nachricht"] = double(s.stapel.size()) / StapelNachrichten;
}

void BM_TcpReceive(benchmark::State& state) { tcpEmpfang(state, false, true); }
void BM_TcpReceiveDrop(benchmark::State& state) { tcpEmpfang(state, false, false); }
void BM_TcpReceiveKomprimiert(benchmark::State& state) { tcpEmpfang(state, true, true); }

// The same bytes through a plain loopback connection.
void BM_LoopbackRaw(benchmark::State& state) {
    int lauscher = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    ::bind(lauscher, reinterpret_cast<sockaddr*>(&a), l);
    ::listen(lauscher, 1);
    ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&a), &l);
    int schreiber = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(schreiber, reinterpret_cast<sockaddr*>(&a), l);
    int leser = ::accept(lauscher, nullptr, nullptr);
    ::close(lauscher);
    int ein = 1;
    ::setsockopt(schreiber, IPPROTO_TCP, TCP_NODELAY, &ein, sizeof ein);
    Bytes stapel;
    for (int i = 0; i < StapelNachrichten; ++i) {
        Bytes n = grosserBlock();
        stapel.insert(stapel.end(), n.begin(), n.end());
        stapel.insert(stapel.end(), 9, 0);
    }
    static std::uint8_t puffer[64 * 1024 + 4096];
    for (auto _ : state) {
        std::size_t gesendet = 0, gelesen = 0;
        while (gelesen < stapel.size()) {
            if (gesendet < stapel.size()) {
                ssize_t w = ::send(schreiber, stapel.data() + gesendet, stapel.size() - gesendet,
                                   MSG_DONTWAIT);
                if (w > 0) gesendet += std::size_t(w);
            }
            ssize_t r = ::recv(leser, puffer, sizeof puffer, MSG_DONTWAIT);
            if (r > 0) gelesen += std::size_t(r);
        }
        benchmark::DoNotOptimize(puffer);
    }
    ::close(schreiber);
    ::close(leser);
    state.SetItemsProcessed(state.iterations() * StapelNachrichten);
}

#define WIEDERHOLT ->Repetitions(5)->DisplayAggregatesOnly(true)
BENCHMARK(BM_CopyBlock)->Arg(0)->Arg(1)->Arg(2) WIEDERHOLT;
BENCHMARK(BM_DecodeBlock)->Arg(0)->Arg(1)->Arg(2) WIEDERHOLT;
BENCHMARK(BM_ReadDump) WIEDERHOLT;
BENCHMARK(BM_Replay) WIEDERHOLT;
BENCHMARK(BM_ReplayDrop) WIEDERHOLT;
BENCHMARK(BM_LoopbackRaw) WIEDERHOLT;
BENCHMARK(BM_TcpReceive) WIEDERHOLT;
BENCHMARK(BM_TcpReceiveDrop) WIEDERHOLT;
BENCHMARK(BM_TcpReceiveKomprimiert) WIEDERHOLT;

}  // namespace

int main(int argc, char** argv) {
    using vqx::bench::Verhaeltnis;
    return vqx::bench::laufe(
        argc, argv,
        {Verhaeltnis{"BM_DecodeBlock/0", "BM_CopyBlock/0", "decode / copy, encoding 0 (goal <= 4)"},
         Verhaeltnis{"BM_DecodeBlock/1", "BM_CopyBlock/1", "decode / copy, encoding 1 (goal <= 4)"},
         Verhaeltnis{"BM_DecodeBlock/2", "BM_CopyBlock/2", "decode / copy, encoding 2 (goal <= 4)"},
         Verhaeltnis{"BM_Replay", "BM_ReadDump", "replay / buffered read per block (goal <= 5)"},
         Verhaeltnis{"BM_ReplayDrop", "BM_ReadDump",
                     "replay without decoding / buffered read per block (goal <= 5)"},
         Verhaeltnis{"BM_TcpReceive", "BM_LoopbackRaw",
                     "TCP session / plain socket per 4096-byte message (goal <= 1.5)"},
         Verhaeltnis{"BM_TcpReceiveDrop", "BM_LoopbackRaw",
                     "TCP session without decoding / plain socket (no goal)"},
         Verhaeltnis{"BM_TcpReceiveKomprimiert", "BM_LoopbackRaw",
                     "compressed messages / plain socket (no goal)"}});
}
