#pragma once
// Stand-ins for the server's news objects: items at a given time, a list
// whose fetch or item access can fail, a news object with live items and
// categories that records its subscription calls.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fehler.h"
#include "taipan/server/taipanserver.h"

namespace vqx::test::newsattrappe {

class Eintrag final : public taipan::TPNewsEintrag {
public:
    Eintrag(double zeit, std::int32_t nr) : zeit_(zeit), nr_(nr) {}
    double Datum() const override { return std::floor(zeit_); }
    double Uhrzeit() const override { return zeit_ - std::floor(zeit_); }
    std::int32_t Nummer() const override { return nr_; }
    std::string Ueberschrift() const override { return "Meldung " + std::to_string(nr_); }
    std::string Zweittext() const override { return "Quelle"; }
    std::string Text() const override { return "Text " + std::to_string(nr_); }

private:
    double zeit_;
    std::int32_t nr_;
};

class Liste final : public taipan::TPNewsListe {
public:
    std::vector<std::shared_ptr<taipan::TPNewsEintrag>> eintraege;
    std::int32_t modus = -1;
    bool abrufenWirft = false, eintragWirft = false;
    void Anfordern(std::int32_t m, std::int32_t, const std::string&) override { modus = m; }
    void Abrufen() override {
        if (abrufenWirft) throw Laufzeitfehler(462, "Der Remote-Servercomputer ist nicht vorhanden");
    }
    std::int32_t Anzahl() const override { return static_cast<std::int32_t>(eintraege.size()); }
    std::shared_ptr<taipan::TPNewsEintrag> Eintrag(std::int32_t i) const override {
        if (eintragWirft) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        return eintraege.at(static_cast<std::size_t>(i - 1));
    }
};

class News final : public taipan::TPNews {
public:
    std::shared_ptr<Liste> liste = std::make_shared<Liste>();
    std::map<std::int32_t, std::shared_ptr<taipan::TPNewsEintrag>> live;
    std::vector<taipan::TPNewsKategorie> kategorien;
    std::vector<std::string> aufrufe;
    std::shared_ptr<taipan::TPNewsListe> NewsListe() override { return liste; }
    std::shared_ptr<taipan::TPNewsEintrag> EintragNr(std::int32_t nr) override { return live.at(nr); }
    std::vector<taipan::TPNewsKategorie> Kategorien() override { return kategorien; }
    void Abonniere(std::int32_t maske, const std::string&) override { aufrufe.push_back("Abonniere " + std::to_string(maske)); }
    void Beende() override { aufrufe.push_back("Beende"); }
    void Verbinde(taipan::NewsEreignisse*) override {}
};

}  // namespace vqx::test::newsattrappe
