#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// The run-time type record of a serialisable class: its stream type name and
/// the record of its direct base class. Every such class owns one as its
/// static TYPE; records are compared by address, never by name.
///
/// A constant value built before any code runs (the constructor is constexpr,
/// so the records are constant-initialised whatever the order of files); any
/// thread may read it. The name is a static string that the record does not own.
class QZSCENEGRAPH_EXPORT qzRtti {
public:
  constexpr qzRtti(const char* name, const qzRtti* baseType) : mName(name), mBaseType(baseType) {}

  const char* GetName() const { return mName; }
  const qzRtti* GetBaseType() const { return mBaseType; }

  bool IsExactly(const qzRtti& type) const { return &type == this; }
  /// This record or one of its bases is the given record.
  bool IsDerived(const qzRtti& type) const;
  /// The bytes of the name written as a stream string: its length + 4.
  int GetDiskUsed() const;

private:
  const char* mName;
  const qzRtti* mBaseType;
};

} // namespace qz
