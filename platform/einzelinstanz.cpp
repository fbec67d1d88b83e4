/*
 * Maps a program name and its folder to one lock file and treats a non-blocking flock on it as the
 * sign of a running instance. The constructor keeps the locked descriptor in fd_ until gibFrei
 * closes it; laeuft probes the same path and lets go at once. The file itself stays on disk, since
 * only the lock counts.
 */
#include "platform/einzelinstanz.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/registry.h"
#include "platform/text.h"

namespace vqx {
namespace {

// FNV-1a of the folder: the lock name stays short and free of separators.
std::string kennung(const std::string& ordner) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : ordner) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

std::string normiert(const std::string& ordner) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(ordner, ec);
    // Spellings of one folder must give one hash, so links, ".." and trailing slashes are resolved
    // first; "/" alone stays.
    std::string s = ec ? ordner : p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

int oeffne(const std::string& pfad) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(pfad).parent_path(), ec);
    // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
    // alive.
    return ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace

std::string Einzelinstanz::sperrdatei(const std::string& programm, const std::string& ordner) {
    return registry::ordner() + "." + klein(programm) + "-" + kennung(normiert(ordner)) + ".lock";
}

Einzelinstanz::Einzelinstanz(const std::string& programm, const std::string& ordner) {
    int fd = oeffne(sperrdatei(programm, ordner));
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

Einzelinstanz::~Einzelinstanz() { gibFrei(); }

void Einzelinstanz::gibFrei() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        // Makes a second call, such as the destructor's, do nothing.
        fd_ = -1;
    }
}

bool Einzelinstanz::laeuft(const std::string& programm, const std::string& ordner) {
    int fd = oeffne(sperrdatei(programm, ordner));
    if (fd < 0) return false;
    // flock belongs to the open file description, so this is also true when this process holds the
    // lock through an Einzelinstanz.
    bool belegt = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!belegt) ::flock(fd, LOCK_UN);
    ::close(fd);
    return belegt;
}

}  // namespace vqx
