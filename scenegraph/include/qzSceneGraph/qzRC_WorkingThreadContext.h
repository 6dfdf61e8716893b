#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <map>
#include <string>

namespace qz {

/// Per-worker state that requests keep between executions (decoders,
/// buffers), by name. Owned by its worker and used only on that worker's
/// thread (and by the scheduler while the workers are paused). Owns its data.
class QZSCENEGRAPH_EXPORT qzRC_WorkingThreadContext {
public:
  /// Clients derive their per-worker records from it.
  class QZSCENEGRAPH_EXPORT ThreadData {
  public:
    ThreadData() = default;
    ThreadData(const ThreadData&) = default;
    ThreadData& operator=(const ThreadData&) = default;
    virtual ~ThreadData();
  };

  qzRC_WorkingThreadContext() = default;
  ~qzRC_WorkingThreadContext();
  qzRC_WorkingThreadContext(const qzRC_WorkingThreadContext&) = delete;
  qzRC_WorkingThreadContext& operator=(const qzRC_WorkingThreadContext&) = delete;

  /// Null when absent.
  ThreadData* getThreadData(const std::string& name) const;
  /// Takes ownership; false (and the data stays the caller's) when the name exists.
  bool setThreadData(const std::string& name, ThreadData* data);
  /// Gives the data back to the caller; null when absent.
  ThreadData* removeThreadData(const std::string& name);
  /// Deletes every data.
  void clear();

private:
  std::map<std::string, ThreadData*> mData;
};

} // namespace qz
