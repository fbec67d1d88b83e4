#include <gtest/gtest.h>

#include "bis/nachrichten.h"

namespace vqx::bis {
namespace {
TEST(Nachrichten, Platzhalter) { EXPECT_EQ(Kurssatzanzahl(12 + 2 * 109 + 60), 2); }
}  // namespace
}  // namespace vqx::bis
