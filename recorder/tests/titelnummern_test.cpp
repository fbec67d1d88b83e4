#include <gtest/gtest.h>

#include <memory>

#include "recorder/titelbestand.h"

namespace vqx::titel {
namespace {

struct Objekt {
    int wert = 0;
};

TEST(Titelnummern, EinObjektBehaeltSeineNummerEinNeuesAnDerselbenAdresseNicht) {
    Titelnummern<Objekt> nummern;
    auto a = std::make_shared<Objekt>();
    auto b = std::make_shared<Objekt>();
    const std::int32_t na = nummern.Nummer(a);
    const std::int32_t nb = nummern.Nummer(b);
    EXPECT_NE(na, nb);
    a->wert = 7;  // a changed title (another key) is the same object
    EXPECT_EQ(nummern.Nummer(a), na);
    EXPECT_EQ(nummern.Objekt(na), a);

    // A freed title's storage taken by a new one: shared pointers that
    // share one place but not their owner stand for that.
    Objekt platz;
    auto erster = std::make_shared<int>();
    const std::int32_t alt = nummern.Nummer(std::shared_ptr<Objekt>(erster, &platz));
    erster.reset();
    EXPECT_EQ(nummern.Objekt(alt), nullptr);
    auto zweiter = std::make_shared<int>();
    const std::shared_ptr<Objekt> neu(zweiter, &platz);
    const std::int32_t nn = nummern.Nummer(neu);
    EXPECT_NE(nn, alt);
    EXPECT_EQ(nummern.Objekt(nn), neu);
    EXPECT_EQ(nummern.Objekt(alt), nullptr);
    EXPECT_EQ(nummern.Objekt(12345), nullptr);
}

}  // namespace
}  // namespace vqx::titel
