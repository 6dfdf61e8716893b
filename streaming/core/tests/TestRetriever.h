/*
 * Answers geometry requests from a map of build id to bytes, with scripted failures. Single
 * fetches all pass through getGeometricDataNoCache, which logs the id, uses up a pending failure
 * and only then looks for the file. prefetchData works apart from that path: it reshapes the id
 * list by mode and hands each file to the callback, leaving failures and singleFetches alone. Both
 * change plain members without a lock, so calls on one object must not overlap.
 */
#pragma once

// A retriever over files held in memory, standing in for the HTTP retriever
// (nothing here serves the proxy's protocol); its prefetch can drop, add or
// reorder files or deliver one twice, and single fetches can fail a given
// number of times.

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace livegentest {

class TestRetriever : public ofLoader::GeometricDataRetrieverInterface {
public:
  enum class Prefetch { Whole, DropLast, AddUnrequested, RepeatFirstDropLast, Reverse, FailAfterFirst, Unsupported };

  std::map<std::uint32_t, std::vector<char>> files;
  Prefetch prefetch = Prefetch::Whole;
  /// Per build id: how many single fetches answer `failure` before one works.
  std::map<std::uint32_t, int> failures;
  GetGeometricDataResult failure = GDR_DownloadFailed;
  int prefetchCalls = 0;
  // Every id asked for singly, in call order, including attempts that failed or found no file.
  std::vector<std::uint32_t> singleFetches;

  static GetGeometricDataResult extract(qz::qzCoreMeshDriver* driver, const std::vector<char>& bytes,
                                        qz::qzPointer<qz::qzSpatial>* out, tNormalFormat stored,
                                        tNormalFormat wanted) {
    return ExtractSpatialFromQubBuffer(driver, bytes, out, stored, wanted);
  }

  void setSettings(const ofLoader::GeometricDataRetrieverSettings&) override {}
  void getCurrentStats(ofLoader::GeometricDataRetrieverStats&) override {}
  GetGeometricDataResult getGeometricData(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out,
                                          tNormalFormat wanted) override {
    return getGeometricDataNoCache(id, buffers, out, wanted);
  }
  GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>*,
                                                 tNormalFormat) override {
    singleFetches.push_back(id);
    // With failures[id] at 2, the first two calls return failure and the third reaches the lookup.
    // Reading through [] adds a zero entry for an id not yet listed.
    if (failures[id] > 0) {
      --failures[id];
      return failure;
    }
    const auto found = files.find(id);
    if (found == files.end()) return GDR_NoData;
    buffers.mBuffer = found->second;
    return GDR_Success;
  }
  bool prefetchData(const std::vector<std::uint32_t>& ids, tPrefetchCallback callback, void* userData,
                    const bool& cancel) override {
    // Counted before the mode is looked at, so refused calls count too.
    ++prefetchCalls;
    if (prefetch == Prefetch::Unsupported) return false;
    std::vector<std::uint32_t> order = ids;
    if (prefetch == Prefetch::Reverse) std::reverse(order.begin(), order.end());
    if (prefetch == Prefetch::DropLast && !order.empty()) order.pop_back();
    if (prefetch == Prefetch::AddUnrequested) order.push_back(0x7777);
    if (prefetch == Prefetch::RepeatFirstDropLast && !order.empty()) {
      order.pop_back();
      order.push_back(order.front());
    }
    const std::vector<char> none;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (cancel) return false;
      // One file has been delivered by now; a list of a single id never gets here and succeeds.
      if (prefetch == Prefetch::FailAfterFirst && i == 1) return false;
      const auto found = files.find(order[i]);
      // An id without a file still reaches the callback, with size zero, where a single fetch
      // answers GDR_NoData.
      const std::vector<char>& bytes = found == files.end() ? none : found->second;
      if (!callback(bytes.data(), bytes.size(), order[i], userData)) return false;
    }
    return true;
  }
  // The slave copies files, mode and counters as they are now; later changes on either side don't
  // reach the other.
  GeometricDataRetrieverInterface* instanciateSlave() override { return new TestRetriever(*this); }

protected:
  void onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>&, const of::ofDMUInfo&,
                    const ofLoader::GeometricDataRetrieverSettings&) override {}
};

} // namespace livegentest
