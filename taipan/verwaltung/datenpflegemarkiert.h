#pragma once
// The title manager's maintenance command: a run for the marked titles (or
// all active ones, as the user chooses in the options dialog), shown
// modally in the run window until it has ended.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "taipan/datenpflege/datenpflegeoptionen.h"

namespace vqx::taipan {
class DatenpflegeLauf;
}

namespace vqx::TaiPanRTModul {

// Shows the run window modally under the caption; the window starts the run
// and returns once it has ended.
using DatenpflegeFenster =
    std::function<void(const std::shared_ptr<taipan::DatenpflegeLauf>& lauf, const std::string& caption)>;

// `markiert`: the marked rows' symbol numbers in list order. Refuses while a
// run is shown or going; a cancelled options dialog writes nothing. The
// choices become the defaults of the next run; the titles go in back-fill
// order (priority 5 first, list order within one), inactive marked ones
// included. ManuelleDatenpflegeLaeuft is set while the window is shown.
void DatenpflegeMarkierteTitel(const std::vector<std::int32_t>& markiert, const DatenpflegeDialog& dialog,
                               const DatenpflegeFenster& fenster);

}  // namespace vqx::TaiPanRTModul
