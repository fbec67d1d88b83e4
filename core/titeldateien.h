#pragma once
// The folder and the deletion of a title's tick files, one routine for the
// editions that name them the same way (rec_bis, rec_dave): the edition gives
// its data folder, its file names and the list of price kinds to delete.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vqx {

// The folder of the catalogue under the data folder, ending in "/"; created
// (one level) when missing. The catalogue is cleaned as a folder name, and a
// folder that exists under another spelling of it is used.
std::string ErmittleTitelordner(const std::string& datenordner, std::string_view katalog);

// Deletes the tick file of each kind (the name from `dateiname`, ".VQX" in
// any letter case) in `ordner`; failures pass on to the next kind. Returns
// how many of them existed and could not be deleted.
std::int32_t LoescheTickdateien(const std::string& ordner, std::span<const std::int32_t> kursarten,
                                const std::function<std::string(std::int32_t)>& dateiname);

// After a title's identifiers were edited: writes `quelle` and `kontrakt`
// (blank-padded, Windows-1252) into the header of an existing tick file and
// touches no other byte. A missing file, one shorter than a header or one
// without the tick-file magic stays as it is (false). The two fields go in
// one write behind the core's rollback journal, so a failure or a killed
// program leaves the old header (restored at the file's next look). Raises
// Laufzeitfehler 45600 when the journal could not be made or the old bytes
// not put back.
bool ErneuereKontraktfelder(const std::string& pfad, std::string_view quelle, std::string_view kontrakt);

}  // namespace vqx
