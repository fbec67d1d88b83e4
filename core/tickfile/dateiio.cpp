#include "core/tickfile/dateiio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dateien.h"
#include "platform/fehler.h"

namespace vqx {

std::string systemtextZu(int n) {
    if (n == 0) return {};
    return "\r\nError " + std::to_string(n) + "\r\n" + systemFehlertext(n);
}

clDateiIO::~clDateiIO() {
    if (fd_ >= 0) ::close(fd_);
}

void clDateiIO::fehler(int nummer, const std::string& text) const {
    throw Laufzeitfehler(nummer, text, DateiIOQuelle);
}

void clDateiIO::mussOffenSein() const {
    if (fd_ < 0) fehler(dateiio_fehler::NichtOffen, "There is no open file.");
}

void clDateiIO::OpenFile(const std::string& sFileName, bool OnlyRead) {
    if (fd_ >= 0) fehler(dateiio_fehler::SchonOffen, "The file '" + name_ + "' is already open.");
    int flags = (OnlyRead ? O_RDONLY : O_RDWR) | O_CREAT | O_CLOEXEC;
    int fd = ::open(sFileName.c_str(), flags, 0666);
    if (fd < 0) {
        int err = errno;
        fehler(dateiio_fehler::Oeffnen, "Error opening '" + sFileName + "'." + systemtextZu(err));
    }
    fd_ = fd;
    name_ = sFileName;
    pos_ = 0;
}

void clDateiIO::CloseFile() {
    mussOffenSein();
    ::close(fd_);
    fd_ = -1;
    name_.clear();
    autoFlush_ = false;
    pos_ = 0;
}

void clDateiIO::AutoFlush(bool NewVal) {
    mussOffenSein();
    autoFlush_ = NewVal;
}

Dateistand clDateiIO::Zustand() {
    mussOffenSein();
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        int err = errno;
        fehler(dateiio_fehler::Schreibfehler, "Read Error." + systemtextZu(err));
    }
    return {static_cast<std::int64_t>(st.st_size),
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
            static_cast<std::uint64_t>(st.st_nlink)};
}

std::int64_t clDateiIO::FileSize() { return Zustand().groesse; }

std::int64_t clDateiIO::GetFilePointer() {
    mussOffenSein();
    return pos_;
}

void clDateiIO::SeekAbsolute(std::int64_t NewFilePos) {
    mussOffenSein();
    if (NewFilePos >= 0) pos_ = NewFilePos;
}

void clDateiIO::SeekRelative(std::int32_t Offset) {
    mussOffenSein();
    std::int64_t neu = pos_ + Offset;
    if (neu < 0) {
        const std::string n = std::to_string(EINVAL);
        fehler(dateiio_fehler::Positionieren, "Seek Error.\r\nError " + n + ".\r\n" + n);
    }
    pos_ = neu;
}

std::size_t clDateiIO::ReadRaw(void* ziel, std::size_t n) {
    mussOffenSein();
    ssize_t r = io::lese(fd_, ziel, n, static_cast<off_t>(pos_));
    if (r < 0) {
        int err = errno;
        fehler(dateiio_fehler::Schreibfehler, "Read Error." + systemtextZu(err));
    }
    pos_ += r;
    return static_cast<std::size_t>(r);
}

std::vector<std::uint8_t> clDateiIO::ReadBytes(std::int32_t ByteCount) {
    mussOffenSein();
    std::vector<std::uint8_t> daten(ByteCount > 0 ? static_cast<std::size_t>(ByteCount) : 0);
    ReadRaw(daten.data(), daten.size());
    return daten;
}

std::vector<std::uint8_t> clDateiIO::ReadHeader(std::int32_t ByteCount) { return ReadBytes(ByteCount); }

void clDateiIO::WriteRaw(const void* daten, std::size_t n) {
    mussOffenSein();
    if (!io::schreibeAlles(fd_, daten, n, static_cast<off_t>(pos_))) {
        int err = errno;
        fehler(dateiio_fehler::Schreibfehler, "Write Error." + systemtextZu(err));
    }
    pos_ += static_cast<std::int64_t>(n);
    if (autoFlush_) Flush();
}

void clDateiIO::WriteBytes(const std::vector<std::uint8_t>& DataBytes) {
    WriteRaw(DataBytes.data(), DataBytes.size());
}

void clDateiIO::WriteNewHeader(const KopfBauer& kopf) {
    mussOffenSein();
    Tickdateikopf bild;
    if (kopf) kopf(bild);
    auto bytes = bild.alsBytes();
    WriteRaw(bytes.data(), bytes.size());
}

void clDateiIO::Flush() {
    mussOffenSein();
    if (::fsync(fd_) != 0) {
        int err = errno;
        fehler(dateiio_fehler::Schreibfehler, "Write Error." + systemtextZu(err));
    }
}

void clDateiIO::SetzeDateiEnde() {
    mussOffenSein();
    if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0) {
        int err = errno;
        fehler(dateiio_fehler::Schreibfehler, "Write Error." + systemtextZu(err));
    }
}

Festkomma64 clDateiIO::convert64to32(Festkomma64 InputValue) {
    // Value / 10000 kept to four places, the last one rounded half to even.
    std::int64_t q = InputValue.roh / 10000;
    std::int64_t r = InputValue.roh % 10000;
    std::int64_t betrag = r < 0 ? -r : r;
    if (betrag > 5000 || (betrag == 5000 && (q % 2 != 0))) q += (r < 0 ? -1 : 1);
    return {q};
}

}  // namespace vqx
