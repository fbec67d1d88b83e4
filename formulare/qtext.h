#pragma once
// Texts between the plain C++ parts (UTF-8 std::string) and the widgets
// (QString): one short spelling for every form.
#include <QString>
#include <string>

namespace vqx {

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string s(const QString& text) { return text.toStdString(); }
// Without white space at either end (Unicode's, as QString::trimmed).
inline std::string getrimmt(const std::string& utf8) { return q(utf8).trimmed().toStdString(); }

}  // namespace vqx
