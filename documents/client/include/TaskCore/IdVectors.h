#pragma once

#include <TaskCore/IdList.h>
#include <TaskCore/TaskCoreExport.h>

#include <QMetaType>

namespace kv {

// The typed id lists: each kind of id has its own list type, so that a
// result is told apart by its type and can be deleted through it. They add
// nothing to the list but that: every operation is IdList's.
#define QZ_TASKCORE_ID_VECTOR(name)                                                                \
  class TASKCORE_EXPORT name : public client::IdList {                                             \
  public:                                                                                          \
    name() = default;                                                                              \
    name(const name&) = default;                                                                   \
    name(name&&) noexcept = default;                                                               \
    name& operator=(const name&) = default;                                                        \
    name& operator=(name&&) noexcept = default;                                                    \
    virtual ~name();                                                                               \
  }

/// Geometry-instance ids.
QZ_TASKCORE_ID_VECTOR(tGIIDVector);
/// Part-instance ids.
QZ_TASKCORE_ID_VECTOR(tPIIDVector);
/// Part ids.
QZ_TASKCORE_ID_VECTOR(tPIDVector);
/// Instance-metadata ids.
QZ_TASKCORE_ID_VECTOR(tIMDIDVector);
/// Part-instance-class ids.
QZ_TASKCORE_ID_VECTOR(tPICIDVector);

#undef QZ_TASKCORE_ID_VECTOR

} // namespace kv

Q_DECLARE_METATYPE(kv::tGIIDVector)
Q_DECLARE_METATYPE(kv::tPIIDVector)
