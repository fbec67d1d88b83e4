#pragma once
// Single-instance control: one lock file per program and program folder in
// the per-user settings area, held with flock for as long as the program
// runs. The kernel drops the lock when the process ends, however it ends, so
// a crash never leaves a stale "running" mark behind.
#include <string>

namespace vqx {

class Einzelinstanz {
public:
    // Tries to take the lock of `programm` started from `programmordner`.
    Einzelinstanz(const std::string& programm, const std::string& programmordner);
    ~Einzelinstanz();
    Einzelinstanz(const Einzelinstanz&) = delete;
    Einzelinstanz& operator=(const Einzelinstanz&) = delete;

    // True when this process holds the lock (no other instance runs).
    bool erworben() const { return fd_ >= 0; }
    void gibFrei();

    // True while another process holds the lock.
    static bool laeuft(const std::string& programm, const std::string& programmordner);
    static std::string sperrdatei(const std::string& programm, const std::string& programmordner);

private:
    int fd_ = -1;
};

}  // namespace vqx
