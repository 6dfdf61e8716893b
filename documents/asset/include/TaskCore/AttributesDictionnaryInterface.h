#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QString>
#include <QStringList>

namespace kv::client {

/// The client's catalogue of the build's metadata attributes, implemented by
/// the database adapter. Callers hold it by constant pointer and never own
/// it; the document model reads it on the thread that reads documents, so an
/// implementation must allow const calls from any thread.
class TASKCORE_EXPORT AttributesDictionnaryInterface {
public:
  /// What is known of one attribute.
  struct TASKCORE_EXPORT AttributeInfo {
    /// The attribute's known values, in natural order.
    QStringList mValues;
  };

  virtual ~AttributesDictionnaryInterface();

  /// The record of the attribute of that database name; a default record
  /// for a name the dictionary does not know. The reference stays valid as
  /// long as the dictionary does.
  virtual const AttributeInfo& getAttributeInfo(const QString& name) const = 0;
};

} // namespace kv::client
