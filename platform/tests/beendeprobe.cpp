// A program's start and quit as every program of the suite has them, for the
// tests of the quit signals (signale_test.cpp):
//   beendeprobe ORDNER [frueh=NUMMER] [dateigrenze]
// frueh=NUMMER raises that signal right after PruefeBildschirm(), before the
// application object exists. dateigrenze writes 2,000 bytes under a limit of
// 1,000 and ends with 3 unless the write fails with EFBIG. Writes
// ORDNER/bereit once the event loop runs. Its quit writes ORDNER/entlaedt,
// unloads for a second while events run (signals may come meanwhile), writes
// ORDNER/entladen and ends with 0.
#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/meldung.h"

namespace {
void schreibe(const std::string& pfad) { std::ofstream(pfad) << "1"; }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string ordner = std::string(argv[1]) + "/";
    vqx::PruefeBildschirm();
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("frueh=", 0) == 0) ::raise(std::atoi(a.c_str() + 6));
        if (a == "dateigrenze") {
            const rlimit grenze{1000, 1000};
            if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) return 4;
            const int fd = ::open((ordner + "gross").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const std::string inhalt(2000, 'x');
            const ssize_t erst = ::write(fd, inhalt.data(), inhalt.size());
            const ssize_t dann = ::write(fd, inhalt.data(), inhalt.size());
            ::close(fd);
            return erst == 1000 && dann < 0 && errno == EFBIG ? 0 : 3;
        }
    }
    QCoreApplication app(argc, argv);
    vqx::installiereBeendeSignale([&ordner] {
        schreibe(ordner + "entlaedt");
        QTimer::singleShot(1000, [&ordner] {
            schreibe(ordner + "entladen");
            QCoreApplication::exit(0);
        });
    });
    QTimer::singleShot(0, [&ordner] { schreibe(ordner + "bereit"); });
    return app.exec();
}
