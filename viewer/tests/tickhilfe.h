#pragma once
// Small tick files for the viewer's tests: a header with the magic, then the
// records given.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "platform/dateien.h"

namespace vqx::test {

inline std::vector<std::uint8_t> kopfBytes() {
    Tickdateikopf k;
    setzeFeld(k.Kennung, Dateikennung);
    setzeFeld(k.Titelname, "Test");
    const auto b = k.alsBytes();
    return {b.begin(), b.end()};
}

inline std::string tickBytes(const std::vector<Tickdatensatz>& saetze, std::size_t extra = 0) {
    const auto kopf = kopfBytes();
    std::string s(kopf.begin(), kopf.end());
    for (const auto& r : saetze) {
        const auto b = r.alsBytes();
        s.append(b.begin(), b.end());
    }
    s.append(extra, '\x11');
    return s;
}

inline void schreibeTickdatei(const std::string& pfad, const std::vector<Tickdatensatz>& saetze,
                              std::size_t extra = 0) {
    const std::string s = tickBytes(saetze, extra);
    int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    io::schreibeAlles(fd, s.data(), s.size(), 0);
    ::close(fd);
}

// Records one second apart from `start` (OLE date), price 100 + i, volume i.
inline std::vector<Tickdatensatz> folge(std::size_t n, double start = 46000.0, double schritt = 1.0 / 86400) {
    std::vector<Tickdatensatz> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = {start + static_cast<double>(i) * schritt, 100.0f + static_cast<float>(i % 1000),
                static_cast<float>(i)};
    return v;
}

}  // namespace vqx::test
