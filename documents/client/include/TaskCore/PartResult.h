#pragma once

#include <TaskCore/TypedId.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>

namespace kv {

/// One hit of a metadata search. A plain value.
struct PartResult {
  /// The found document: a part, link or instance-metadata id.
  tPartId partId;
  QString documentName;
  /// The document's content; "id" is the document name when it has none.
  QMap<QString, QVariant> metadata;
  /// Per field, its highlighted values.
  std::map<QString, QStringList> highlights;
  bool inVisibilityContext = false;
};

} // namespace kv
