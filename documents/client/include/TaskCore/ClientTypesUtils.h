#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace kv::asset {

/// Conversions between content ids (their bytes) and the text lists that
/// travel through Qt properties and the clipboard. Content ids are UTF-8
/// text; each conversion keeps the order. Stateless, any thread.
class TASKCORE_EXPORT ClientTypesUtils {
public:
  virtual ~ClientTypesUtils();

  static QStringList ContentIds2StringList(const std::vector<QByteArray>& ids);
  static std::vector<QByteArray> StringList2ContentIds(const QStringList& texts);
};

} // namespace kv::asset
