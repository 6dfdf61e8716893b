#pragma once

#include "DocStoreRiverContext.h"

#include <qzSystem/qzThread.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace kv::proxy {

/// One thread of a registry: repeatedly takes a ready river and carries one
/// batch of it through the five phases (fetch, filter, contents, process,
/// upload). For one river each phase is held by one worker at a time, so
/// successive batches of a river pipeline through the phases in order.
/// Runs with the registry lock held except around database and adapter calls.
class PGRECORDSTORE_NO_EXPORT DocStoreRiver::Worker : public qz::qzThread {
public:
  explicit Worker(DocStoreRiver& registry);
  /// Waits for the thread to end.
  ~Worker() override;

protected:
  void run() override;

private:
  struct Pass {
    std::list<DocStoreEntryHeader> mHeaders;
    std::list<DocStoreEntry> mEntries;
    std::unique_ptr<DstAdapter::AdapterDataInterface> mData;
    std::int64_t mFirstSeq = 0;
    std::int64_t mLastSeq = 0;
    std::uint32_t mHeld = 0;
    std::uint32_t mSnapshot = 0;
    bool mFailed = false;
    bool mNothingToDo = false;
  };

  RiverContext* chooseRiver();
  void runPass(RiverContext& river);
  void fail(RiverContext& river, Pass& pass, const char* step);
  void fetch(RiverContext& river, Pass& pass);
  void filter(RiverContext& river, Pass& pass);
  void contents(RiverContext& river, Pass& pass);
  void process(RiverContext& river, Pass& pass);
  void upload(RiverContext& river, Pass& pass);

  DocStoreRiver& mRegistry;
  std::vector<std::int64_t> mSequences;
};

} // namespace kv::proxy
