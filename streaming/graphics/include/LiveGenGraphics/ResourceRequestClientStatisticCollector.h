#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSystem/qzMutex.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ofLoader {

/// Counts, per source model, the load, unload and matrix-update requests
/// the request client's scheduling steps emit while monitoring, and writes
/// them to folder/name.csv when monitoring ends. `addRequests` runs on the
/// loader's scheduler thread, the two others on the caller's; a mutex
/// serialises them.
class LIVEGENGRAPHICS_EXPORT ResourceRequestClientStatisticCollector {
public:
  /// The UTF-8 folder the CSV files go to.
  explicit ResourceRequestClientStatisticCollector(const std::string& folderUtf8);
  ~ResourceRequestClientStatisticCollector();
  ResourceRequestClientStatisticCollector(const ResourceRequestClientStatisticCollector&) = delete;
  ResourceRequestClientStatisticCollector& operator=(const ResourceRequestClientStatisticCollector&) = delete;

  /// Starts counting afresh under the name; while monitoring, does nothing
  /// (the first name and counts are kept).
  void beginMonitoring(const std::string& nameUtf8);
  /// Counts the streamed-geometry requests of one step's list; the others
  /// are skipped. Matrix batches name no source model: they count on row 0.
  void addRequests(const qz::tRequestList& requests);
  /// Writes "id;load;unload;matrix update" and one line per row, then stops.
  /// False, with a WARNING line, when the file could not be written whole
  /// (a partial file is removed); monitoring ends either way. True when
  /// idle: there is nothing to write.
  bool endMonitoring();

private:
  std::string mFolder;
  std::string mName;
  /// Per source-model id: loads, unloads, matrix updates.
  std::vector<std::array<std::uint32_t, 3>> mCounters;
  qz::qzMutex mMutex;
  // Read unlocked by addRequests so that idle steps take no lock.
  std::atomic<bool> mMonitoring{false};
};

} // namespace ofLoader
