#pragma once
// A file the server pushes in blocks (messages 98, 99, 100): collected in
// "FileTx.tmp" of the current folder, then put in place under the name the
// server chose, when the caller accepts that name (SApiAcceptFile): the
// server cannot replace the program, its lists or its tick files. The name is
// only taken below the current folder: "\" and "/" separate folders,
// absolute names, drive letters and ".." parts are refused. A transfer longer
// than the caller's bound, or one whose collected file cannot be written (a
// full disk, a file-size limit), is dropped with the collected file, and an
// executable file is never replaced. "FileTx.tmp" is made anew for each
// transfer and the target replaced by a rename; neither is written through a
// link, and a target that is no plain file (a link, a folder, a pipe) stays.
// A transfer ends once: data and ends after its end are ignored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vqx::feedlink {

class Dateiuebertragung {
  public:
    static constexpr const char* Zwischendatei = "FileTx.tmp";

    Dateiuebertragung() = default;
    ~Dateiuebertragung();
    Dateiuebertragung(const Dateiuebertragung&) = delete;
    Dateiuebertragung& operator=(const Dateiuebertragung&) = delete;

    // The three messages, whole (header included), n bytes each.
    void start(const std::uint8_t* m, std::size_t n);
    void daten(const std::uint8_t* m, std::size_t n);
    void ende(const std::uint8_t* m, std::size_t n);

    bool aktiv() const { return aktiv_; }

    // The server's name as a path below the current folder ("/"-separated),
    // or nothing when it would lead elsewhere.
    static std::optional<std::string> sicheresZiel(std::string_view name);

    // Test seam: after this many more bytes written into a target's copy,
    // the writes fail as on a full disk. Negative: off.
    static void setzeKopierbudget(std::int64_t bytes);

    // SApiAcceptFile: the name as a path (sicheresZiel), the bound; false
    // for a name sicheresZiel refuses, a bound below 1, or too many names.
    static bool nimmAn(std::string_view name, std::int64_t hoechstens);

  private:
    enum class Einsetzen { Gut, Fehler, Ausfuehrbar, KeineDatei };

    Einsetzen setzeEin() const;
    void beende();
    void brichAb();

    bool aktiv_ = false;
    int fd_ = -1;  // the collected file, open for the transfer
    std::uint32_t nummer_ = 0;
    std::string name_;  // as the server sent it, for the confirmation
    std::string ziel_;  // as the caller accepted it
    std::int64_t hoechstens_ = 0;
    std::int64_t geschrieben_ = 0;
    int bloecke_ = 0;
};

}  // namespace vqx::feedlink
