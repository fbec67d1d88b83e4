#pragma once
// The back-fill's stored start time: section "Datenpflege", key
// "ZazuvurUhrzeit", a fraction of a day as decimal text. It is written with
// the German decimal comma and read with either comma or point, so a value
// stored under another number format still counts; anything else, or a value
// outside one day, reads as midnight.
#include <string>
#include <string_view>

namespace vqx::zazuvur::ZazuvurModul {

double LeseDatenpflegeUhrzeit(std::string_view text);
std::string DatenpflegeUhrzeitText(double uhrzeit);

// The stored value (0 when there is none) and storing one.
double GespeicherteDatenpflegeUhrzeit();
void SpeichereDatenpflegeUhrzeit(double uhrzeit);

}  // namespace vqx::zazuvur::ZazuvurModul
