#pragma once
// Shared by the benchmark programs: a working folder removed at exit, and a
// reporter that prints the ratio of each benchmark to its baseline (medians
// of the repetitions, per item where items are counted) after the output
// Google Benchmark's flags ask for.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vqx::bench {

class Arbeitsordner {
public:
    Arbeitsordner() {
        std::string muster = (std::filesystem::temp_directory_path() / "vqxbench-XXXXXX").string();
        if (!::mkdtemp(muster.data())) std::abort();
        pfad_ = muster;
    }
    ~Arbeitsordner() {
        std::error_code ec;
        std::filesystem::remove_all(pfad_, ec);
    }
    std::string operator/(const std::string& name) const { return pfad_ + "/" + name; }

private:
    std::string pfad_;
};

// Every file of a run lives here.
inline Arbeitsordner& ordner() {
    static Arbeitsordner o;
    return o;
}

// Writes a generated file of n records, 1 MB at a time: `anfang` (the
// header) first, then satz(puffer, i) appends record i's bytes.
template <class Satz>
void schreibeGeneriert(const std::string& pfad, std::vector<std::uint8_t> anfang, std::int64_t n, Satz&& satz) {
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::vector<std::uint8_t>& puffer = anfang;
    off_t pos = 0;
    auto schreibe = [&] {
        for (std::size_t fertig = 0; fertig < puffer.size();) {
            const ssize_t w = ::pwrite(fd, puffer.data() + fertig, puffer.size() - fertig, pos);
            if (w <= 0) std::abort();
            fertig += static_cast<std::size_t>(w);
            pos += w;
        }
        puffer.clear();
    };
    for (std::int64_t i = 0; i < n; ++i) {
        satz(puffer, i);
        if (puffer.size() >= (1 << 20)) schreibe();
    }
    schreibe();
    ::close(fd);
}

// The baseline of a scan over a tick file: the file read in order, 1 MB at
// a time, one byte of every 16 looked at. Returns their sum.
inline std::uint64_t leseGepuffert(const std::string& pfad, std::vector<char>& puffer) {
    const int fd = ::open(pfad.c_str(), O_RDONLY);
    std::uint64_t summe = 0;
    for (ssize_t r; (r = ::read(fd, puffer.data(), puffer.size())) > 0;)
        for (ssize_t k = 0; k + 16 <= r; k += 16) summe += static_cast<std::uint8_t>(puffer[k + 8]);
    ::close(fd);
    return summe;
}

struct Verhaeltnis {
    std::string zaehler, nenner, text;  // "BM_X", "BM_Baseline", "x / baseline (goal <= 1.25)"
};

// Passes every run on to the reporter Google Benchmark's own flags chose
// (--benchmark_format, --benchmark_color, ...) and keeps the medians; at the
// end it prints the ratios: after the table on standard output, or on
// standard error when the output is JSON or CSV, which stays parseable.
class Verhaeltnisse : public benchmark::BenchmarkReporter {
public:
    Verhaeltnisse(benchmark::BenchmarkReporter& anzeige, std::vector<Verhaeltnis> paare)
        : anzeige_(anzeige), paare_(std::move(paare)) {}
    bool ReportContext(const Context& context) override { return anzeige_.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred) {
                // Per item where a benchmark counts items (a batch of ticks
                // per iteration), else per iteration.
                auto it = r.counters.find("items_per_second");
                zeiten_[r.run_name.function_name +
                        (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    it != r.counters.end() && it->second.value > 0 ? 1.0 / it->second.value
                                                                   : r.GetAdjustedRealTime();
            }
        anzeige_.ReportRuns(runs);
    }
    void Finalize() override {
        anzeige_.Finalize();
        std::FILE* ziel = dynamic_cast<benchmark::ConsoleReporter*>(&anzeige_) ? stdout : stderr;
        std::fflush(stdout);
        for (const auto& p : paare_)
            if (zeiten_.count(p.zaehler) && zeiten_.count(p.nenner) && zeiten_[p.nenner] > 0)
                std::fprintf(ziel, "%s: %.3f\n", p.text.c_str(), zeiten_[p.zaehler] / zeiten_[p.nenner]);
    }

private:
    benchmark::BenchmarkReporter& anzeige_;
    std::vector<Verhaeltnis> paare_;
    std::map<std::string, double> zeiten_;
};

// main() of a benchmark program: the output Google Benchmark's flags ask for
// (a file with --benchmark_out too), then the ratios.
inline int laufe(int argc, char** argv, std::vector<Verhaeltnis> paare) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ordner();  // created before, removed after every file of the run
    // The library's own display reporter, built from the flags; it belongs
    // to the library.
    Verhaeltnisse reporter(*benchmark::CreateDefaultDisplayReporter(), std::move(paare));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vqx::bench
