/*
 * Turns a failed API call into a Laufzeitfehler carrying the API's source name.
 */
#include "zazuvur/api/tradingapi.h"

#include "platform/fehler.h"

namespace vqx::zazuvur::api {

void ApiFehler(const std::string& beschreibung, int nummer) {
    throw Laufzeitfehler(nummer, beschreibung, Fehlerquelle);
}

}  // namespace vqx::zazuvur::api
