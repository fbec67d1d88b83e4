#pragma once
// clDateiIO: the file object through which tick files are read and written.
// One object wraps at most one open file; positions and sizes are 64-bit byte
// counts. The file is shared for reading and writing with other processes
// (the viewer, the host program, another recorder), as files are on Linux.
//
// Errors are vqx::Laufzeitfehler with the source "Win32File Object":
//   45600 a read, write, cut or flush that failed ("Read Error." / "Write Error.")
//   45601 OpenFile on an open object       45602 the file cannot be opened
//   45603 the object holds no open file    45604 a relative seek failed
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tickfile/format.h"

namespace vqx {

inline constexpr const char* DateiIOQuelle = "Win32File Object";

namespace dateiio_fehler {
inline constexpr int Schreibfehler = 45600;
inline constexpr int SchonOffen = 45601;
inline constexpr int Oeffnen = 45602;
inline constexpr int NichtOffen = 45603;
inline constexpr int Positionieren = 45604;
}  // namespace dateiio_fehler

// The interface's fixed-point count with four decimal places: value = roh / 10000.
struct Festkomma64 {
    std::int64_t roh = 0;
    static Festkomma64 ausGanzzahl(std::int64_t wert) { return {wert * 10000}; }
    double wert() const { return static_cast<double>(roh) / 10000.0; }
    friend bool operator==(const Festkomma64&, const Festkomma64&) = default;
};

// Which file an open descriptor refers to, whatever path it was opened by.
struct Dateischluessel {
    std::uint64_t geraet = 0;
    std::uint64_t knoten = 0;
    friend bool operator==(const Dateischluessel&, const Dateischluessel&) = default;
};

struct Dateistand {
    std::int64_t groesse = 0;
    Dateischluessel schluessel;
    std::uint64_t verweise = 1;  // names the file has; 0 once it was replaced or deleted
};

// " CR LF Error n CR LF <the system's text>", empty for 0.
std::string systemtextZu(int fehlernummer);

class clDateiIO {
public:
    clDateiIO() = default;
    ~clDateiIO();  // closes a file still open
    clDateiIO(const clDateiIO&) = delete;
    clDateiIO& operator=(const clDateiIO&) = delete;

    // Opens the file, creating it empty when missing (also with OnlyRead).
    void OpenFile(const std::string& sFileName, bool OnlyRead = false);
    void CloseFile();
    bool IsOpen() const noexcept { return fd_ >= 0; }

    // Member reads; they never raise. -1, "" and False while closed.
    int FileHandle() const noexcept { return fd_; }
    const std::string& FileName() const noexcept { return name_; }
    bool AutoFlush() const noexcept { return autoFlush_; }
    void AutoFlush(bool NewVal);

    std::int64_t FileSize();
    // Size and identity with one fstat.
    Dateistand Zustand();
    std::int64_t GetFilePointer();
    // A negative position is refused and the position stays (as the system did).
    void SeekAbsolute(std::int64_t NewFilePos);
    void SeekRelative(std::int32_t Offset);

    // ByteCount bytes from the position; bytes beyond the end stay 0.
    std::vector<std::uint8_t> ReadBytes(std::int32_t ByteCount);
    std::vector<std::uint8_t> ReadHeader(std::int32_t ByteCount);
    // The system read at the position: returns how many bytes came (fewer at
    // the end of the file) and moves the position by that many.
    std::size_t ReadRaw(void* ziel, std::size_t n);

    // Writes all bytes at the position and moves it behind them; a failed or
    // short write raises 45600.
    void WriteBytes(const std::vector<std::uint8_t>& DataBytes);
    void WriteRaw(const void* daten, std::size_t n);
    // Builds the header with the edition's builder on a zero image and writes
    // its 856 bytes at the position (which is not moved to 0 first).
    void WriteNewHeader(const KopfBauer& kopf);

    void Flush();
    void SetzeDateiEnde();  // the file ends at the position

    static Festkomma64 convert64to32(Festkomma64 InputValue);

private:
    void mussOffenSein() const;
    [[noreturn]] void fehler(int nummer, const std::string& text) const;

    int fd_ = -1;
    std::string name_;
    bool autoFlush_ = false;
    std::int64_t pos_ = 0;
};

}  // namespace vqx
