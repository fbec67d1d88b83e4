// feedlink's decoder and replay, each beside a baseline:
//   BM_CopyBlock/e     memcpy of a block of encoding e into a 2500-byte buffer
//                      and one pass over its bytes (60-300-byte blocks)
//   BM_DecodeBlock/e   the same blocks through TApiConvertRecord, filters on
//   BM_ReadDump        a buffered sequential read of a dump of several MB
//                      (length prefix, block) as it lies in the page cache
//   BM_Replay          the same file replayed through TApiReadRecord
//   BM_ReplayDrop      the same file through TApiReadAndDropRecord (the
//                      replay transport without decoding)
// Times are per block; after the table the ratios of the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/benchhilfe.h"
#include "feedlink/feedlink.h"
#include "feedlink/kodierer.h"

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

#define WIEDERHOLT ->Repetitions(5)->DisplayAggregatesOnly(true)
BENCHMARK(BM_CopyBlock)->Arg(0)->Arg(1)->Arg(2) WIEDERHOLT;
BENCHMARK(BM_DecodeBlock)->Arg(0)->Arg(1)->Arg(2) WIEDERHOLT;
BENCHMARK(BM_ReadDump) WIEDERHOLT;
BENCHMARK(BM_Replay) WIEDERHOLT;
BENCHMARK(BM_ReplayDrop) WIEDERHOLT;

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
                     "replay without decoding / buffered read per block (goal <= 5)"}});
}
