#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QString>

namespace kv::asset {

/// One task type that a task library offers. A plain value; any thread.
struct TASKCORE_EXPORT TaskDescriptor {
  /// A container is of this type when its application type equals it.
  QString mTaskType;
  /// A container whose application version is set must carry this one.
  QString mVersion;
  /// The translated name users see.
  QString mDisplayName;
  /// The colour of the type in lists: "#" and six hexadecimal digits.
  QString mColor;
  /// The Qt resource path of the type's icon.
  QString mIconPath;
};

} // namespace kv::asset
