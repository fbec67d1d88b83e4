#include "viewer/Hauptmodul.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <random>

#include "formulare/fensterplatz.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "viewer/DatenInspektorAPI.h"
#include "viewer/Operationen.h"

namespace vqx {
namespace Hauptmodul {
namespace {

std::string g_hilfedatei;
bool g_gestartet = false;

// 500 twips above the screen's lower edge, in pixels.
constexpr int UntererAbstand = 500 / 15;

std::string sechsstellig(long long wert) {
    std::string s = std::to_string(wert);
    if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
    return s;
}

}  // namespace

void Main() {
    if (g_gestartet) return;
    g_gestartet = true;
    std::string ordner = programmOrdner();
    schritt([&] { ordner = registry::lese("Kelmoran", "Programm", "VQXPfad", ordner); });
    if (!endetMit(ordner, "/")) ordner += "/";
    g_hilfedatei = ordner + "KelmoranVQX.chm";
    // A help file written in another letter case is the same file.
    schritt([&] {
        if (auto name = findeEintragOhneFall(ordner, "KelmoranVQX.chm")) g_hilfedatei = ordner + *name;
    });
}

const std::string& Hilfedatei() {
    Main();
    return g_hilfedatei;
}

std::vector<std::unique_ptr<clDateninspektor>>& cDateninspektoren() {
    static std::vector<std::unique_ptr<clDateninspektor>> registry;
    return registry;
}

bool FindetDatei(const std::string& datei) {
    const auto schnitt = datei.rfind('/');
    const std::size_t name = schnitt == std::string::npos ? 0 : schnitt + 1;
    return name < datei.size() && datei[name] != '.' && dateiExistiert(datei);
}

std::string NeuerSchluessel() {
    // Never seeded: keys only need to differ within one run.
    static std::minstd_rand zufall;
    std::uniform_real_distribution<double> gleich(0.0, 1.0);
    std::string s = sechsstellig(static_cast<long long>(cDateninspektoren().size()));
    for (int i = 0; i < 3; ++i)
        s += "-" + sechsstellig(static_cast<long long>(rundeHalbGerade(gleich(zufall) * 999999)));
    return s;
}

QPoint Platzierung(QPoint innen, QSize fenster, QSize eigen, QSize bildschirm) {
    int links = innen.x() + fenster.width() / 2 - eigen.width() / 2;
    int oben = innen.y() + fenster.height() / 2 - eigen.height() / 2;
    if (links < 0) links = 0;
    if (oben < 0) oben = 0;
    if (links + eigen.width() > bildschirm.width()) links = bildschirm.width() - eigen.width();
    if (oben + eigen.height() > bildschirm.height() - UntererAbstand)
        oben = bildschirm.height() - eigen.height() - UntererAbstand;
    return {links, oben};
}

}  // namespace Hauptmodul

// ---- clDateninspektor -------------------------------------------------------------

clDateninspektor::~clDateninspektor() {
    if (DatenInspektor) {
        DatenInspektor->hide();
        DatenInspektor->deleteLater();
    }
}

void clDateninspektor::ShowFenster(double Datum) {
    schritt([&] {
        if (!DatenInspektor) return;
        DatenInspektor->showNormal();
        DatenInspektor->raise();
        DatenInspektor->activateWindow();
    });
    schritt([&] {
        if (DatenInspektor && Datum > 0) DatenInspektor->SucheStartDatum(Datum);
    });
}

bool clDateninspektor::ShowInspektor(const std::string& Datei, QWidget* Fenster, double Datum, bool nichtModal) {
    if (Datei.empty()) {
        ZeigeMeldung("Keine Datei zum Bearbeiten im Dateninspektor angegeben!", meldung::OK);
        return false;
    }
    Dateiname = Datei;
    try {
        if (!Hauptmodul::FindetDatei(Dateiname)) {
            ZeigeMeldung(Hauptmodul::DateiFehltText, meldung::OK);
            return false;
        }
        auto* f = new frmDatenInspektor();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        DatenInspektor = f;

        // The size the last window had (twips).
        double breite = 0, hoehe = 0;
        const std::string b = registry::lese("Kelmoran", "Dateninspektor", "Breite", std::to_string(f->width() * 15));
        const std::string h = registry::lese("Kelmoran", "Dateninspektor", "Hoehe", std::to_string(f->height() * 15));
        if (!leseZahl(b, breite) || !leseZahl(h, hoehe))
            throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
        // The stored size is the outer one: the frame is not the window's to grow by.
        IBModul::SetzeAussengroesse(f, QSize(static_cast<int>(breite / 15), static_cast<int>(hoehe / 15)));
        f->btnAktualisieren->setEnabled(true);
        f->setzeOperationen(OperationenFuer(*this));

        if (!f->Initialisieren(Dateiname, true)) return false;

        QSize bildschirm(1920, 1080);
        if (QScreen* s = QGuiApplication::primaryScreen()) bildschirm = s->geometry().size();
        const QSize eigen = IBModul::Aussengroesse(f);
        QPoint innen((bildschirm.width() - eigen.width()) / 2, (bildschirm.height() - eigen.height()) / 2);
        QSize aussen(0, 0);
        if (Fenster) {
            innen = Fenster->mapToGlobal(QPoint(0, 0));
            aussen = Fenster->frameGeometry().size();
        }
        f->move(Hauptmodul::Platzierung(innen, aussen, eigen, bildschirm));

        QObject::connect(f, &frmDatenInspektor::Schliessen, f, [this] { DatenInspektor_Schliessen(); });
        if (nichtModal) {
            f->setModal(false);
            f->show();
            f->raise();
            f->activateWindow();
            if (Datum > 0) {
                QPointer<frmDatenInspektor> lebt(f);
                ereignisse().einmal();
                if (lebt) lebt->SucheStartDatum(Datum);
            }
            return static_cast<bool>(DatenInspektor);
        }
        // Modal: a nested event loop, so the calling program keeps recording.
        f->exec();
        return true;
    } catch (const Laufzeitfehler& e) {
        ZeigeMeldung("Fehler aufgetreten: " + e.beschreibung(), meldung::OK);
    } catch (const std::exception& e) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + e.what(), meldung::OK);
    }
    return false;
}

void clDateninspektor::DatenInspektor_Schliessen() {
    schritt([&] {
        if (DatenInspektor) {
            DatenInspektor->hide();
            DatenInspektor->deleteLater();
        }
        DatenInspektor = nullptr;
    });
    // Out of the registry, which ends this session: the last thing done here.
    schritt([&] {
        auto& r = Hauptmodul::cDateninspektoren();
        for (auto it = r.begin(); it != r.end(); ++it)
            if (it->get() == this) {
                auto selbst = std::move(*it);
                r.erase(it);
                spaeterFreigeben(std::shared_ptr<void>(std::move(selbst)));
                return;
            }
    });
}

// ---- The interface -------------------------------------------------------------------

bool ShowDateninspektor(const std::string& Datei, QWidget* Fenster, double Datum, bool IsNonModal) noexcept {
    try {
        Hauptmodul::Main();
        auto& registry = Hauptmodul::cDateninspektoren();
        if (IsNonModal) {
            const std::string gesucht = klein(Datei);
            const std::size_t anzahl = registry.size();
            for (std::size_t i = 0; i < anzahl && i < registry.size(); ++i) {
                clDateninspektor* s = registry[i].get();
                if (s->IsNonModal && klein(s->Dateiname) == gesucht) {
                    s->ParentHwnd = Fenster;
                    s->ShowFenster(Datum);
                    return true;
                }
            }
        }
        if (!Fenster) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Kein aufrufendes Fenster angegeben.");
        auto sitzung = std::make_unique<clDateninspektor>();
        sitzung->ID = Hauptmodul::NeuerSchluessel();
        sitzung->IsNonModal = IsNonModal;
        sitzung->ParentHwnd = Fenster;
        clDateninspektor* s = sitzung.get();
        if (!IsNonModal) {
            // A modal session lives inside this call and ends with it.
            return s->ShowInspektor(Datei, Fenster, Datum, false);
        }
        // Only a session whose window is open is kept: a later call for the
        // same file must not find one that never showed a window.
        if (s->ShowInspektor(Datei, Fenster, Datum, true) && s->fenster()) {
            registry.push_back(std::move(sitzung));
            return true;
        }
    } catch (const Laufzeitfehler& e) {
        schritt([&] { ZeigeMeldung("Fehler beim Öffnen des Dateninspektors aufgetreten: " + e.beschreibung(), meldung::OK); });
    } catch (const std::exception& e) {
        schritt([&] {
            ZeigeMeldung(std::string("Fehler beim Öffnen des Dateninspektors aufgetreten: ") + e.what(), meldung::OK);
        });
    } catch (...) {
    }
    return false;
}

void ClearDateninspektor(const QWidget* owner) noexcept {
    try {
        auto& registry = Hauptmodul::cDateninspektoren();
        for (std::size_t i = registry.size(); i-- > 0;) {
            schritt([&] {
                if (i < registry.size() && registry[i]->ParentHwnd.data() == owner) {
                    auto weg = std::move(registry[i]);
                    registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
                }
            });
        }
    } catch (...) {
    }
}

}  // namespace vqx
