#pragma once
// For tests only: a private temporary folder per test, set as the program
// folder and as the per-user settings area, removed afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VQX_TEST_UNTER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQX_TEST_UNTER_SANITIZER 1
#endif
#endif

namespace vqx::test {

#ifdef VQX_TEST_UNTER_SANITIZER
constexpr bool UnterSanitizer = true;
#else
constexpr bool UnterSanitizer = false;
#endif

// The drawn cases a generated run takes when no count is given: a share (a
// quarter unless told) in the sanitizer build, whose runs cost several times
// as much and must stay inside the per-test time.
constexpr std::uint64_t gezogeneFaelle(std::uint64_t n, std::uint64_t teiler = 4) {
    return UnterSanitizer && n >= teiler ? n / teiler : n;
}
class TempOrdner {
public:
    TempOrdner() {
        std::string muster = (std::filesystem::temp_directory_path() / "vqxtest-XXXXXX").string();
        if (!::mkdtemp(muster.data())) std::abort();
        pfad_ = muster;
        ::setenv("VQX_PROGRAM_DIR", pfad_.c_str(), 1);
        std::filesystem::create_directories(pfad_ + "/registry");
        ::setenv("VQX_REGISTRY_DIR", (pfad_ + "/registry").c_str(), 1);
    }
    ~TempOrdner() {
        std::error_code ec;
        std::filesystem::remove_all(pfad_, ec);
        ::unsetenv("VQX_PROGRAM_DIR");
        ::unsetenv("VQX_REGISTRY_DIR");
    }
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;

    const std::string& pfad() const { return pfad_; }
    // The folder with a trailing "/", as the program folder reads.
    std::string ordner() const { return pfad_ + "/"; }
    std::string operator/(const std::string& name) const { return pfad_ + "/" + name; }

private:
    std::string pfad_;
};

}  // namespace vqx::test
