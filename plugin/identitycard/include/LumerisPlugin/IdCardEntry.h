#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QVariant>

#include <vector>

namespace kv::client {

/// One metadata entry of an identity card; the tree of entries mirrors the
/// "metadata" map that the customisation script returns. A plain value;
/// entries made by the script result reader are at most
/// `kMaxIdCardEntryDepth` levels deep, which bounds every walk over them.
struct LUMERISPLUGIN_EXPORT tIdCardEntry {
  /// The key in the parent's "properties" map or the card's "metadata" map;
  /// empty for an element of an "items" list.
  QString mName;
  /// The dotted attribute key the value path resolved to; empty when none.
  QString mAttributeKey;
  /// The resolved value, or the text of a range; invalid when none.
  QVariant mValue;
  std::vector<tIdCardEntry> mChildren;
  QString mUrl;
  /// 0 to 5.
  int mHighlightLevel = 0;

  /// The entry as JSON text: `"name":` first when `withKey`, then the value
  /// text as a string, or the children as an object when their names are
  /// pairwise distinct and as an array otherwise. Names and texts are
  /// escaped as JSON strings.
  QString toJson(bool withKey) const;
};

/// The deepest nesting of entries that the reader builds: deeper entries
/// are reported as invalid and left empty.
inline constexpr int kMaxIdCardEntryDepth = 32;

/// Natural order of entry names: digit runs by value, case ignored, the text
/// between them in the user's collation (compared on the UTF-8 forms).
LUMERISPLUGIN_EXPORT bool naturalLessThan(const QString& a, const QString& b);

} // namespace kv::client
