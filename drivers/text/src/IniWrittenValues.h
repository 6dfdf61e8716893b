#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <string>

namespace qz {

/// The values of an INI file as they are written, for the keys whose value
/// Qt reads as a list (an unquoted comma): Qt splits such a value into
/// items and trims each, and joining the items again would change the text
/// ("a , b,,c" read back as "a, b, , c"). Lines are read as Qt's INI syntax
/// has them: "[group]" headers, "key = value" lines, comments from ';' or
/// '#', names decoded from Qt's escapes ("%XX", "%UXXXX", "\" for "/") and
/// otherwise read byte by byte as Latin-1, as Qt reads them. A key given
/// twice in a group keeps its last value. Made for one read on one thread.
class IniWrittenValues {
public:
  /// Reads the file at the UTF-8 path; an unreadable file holds no value.
  explicit IniWrittenValues(const std::string& path);

  /// The text after the key's '=', UTF-8, without the blanks around it;
  /// nothing when the file has no such line, or when the text holds quotes
  /// or backslashes (escapes Qt reads, whose written form is not the value).
  std::optional<std::string> plainText(const QString& group, const QString& key) const;

private:
  QHash<QString, std::string> mValues;
};

} // namespace qz
