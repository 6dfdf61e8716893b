// Rivers under load (meant for the thread sanitizer): writers fill four
// source stores while rivers are added and removed and the registry is
// destroyed with rivers still running. Bounded in time by the document count.

#include "DocStoreTestSupport.h"

#include <PgRecordStore/DocStoreRiver.h>
#include <PgRecordStore/DocStoreRiverDstAdapter.h>
#include <PgRecordStore/DocStoreRiverPgAdapter.h>

#include <atomic>
#include <thread>

namespace docstoretest {
namespace {

using kv::proxy::DocStoreRiver;

/// Counts what reaches it and checks that batches never overtake each other.
struct Tally {
  std::atomic<std::int64_t> documents{0};
  std::atomic<std::int64_t> lastUploaded{-1};
  std::atomic<std::int64_t> endOfData{-1};
  std::atomic<int> disorder{0};
  std::atomic<int> alive{0};
};

class CountingAdapter : public DocStoreRiver::DstAdapter {
public:
  explicit CountingAdapter(Tally& tally) : mTally(tally) { ++mTally.alive; }
  ~CountingAdapter() override { --mTally.alive; }
  const char* getDebugDisplayName() const override { return "counter"; }
  bool isNeedToProcessDocuments() override { return true; }
  bool onAllDocumentsRetrieved(std::int64_t seq, const bool&) override {
    mTally.endOfData = seq;
    return true;
  }
  bool onStartRiver(std::int64_t& seq, bool, const bool&) override {
    // Every registration starts from the beginning of the source.
    seq = 0;
    mLast = -1;
    return true;
  }
  bool removeDocumentsThatAreNotNeeded(std::list<DocStoreRiver::DocStoreEntryHeader>&, bool&,
                                       const bool&) override {
    return true;
  }
  bool processDocument(std::list<DocStoreRiver::DocStoreEntry>&, const bool& stop,
                       std::unique_ptr<AdapterDataInterface>&) override {
    // Read while a removal may set it.
    mStopSeen = isStopRequested(stop);
    return true;
  }
  bool uploadDocuments(std::list<DocStoreRiver::DocStoreEntry>& entries, std::int64_t lastSeq, const bool&,
                       std::unique_ptr<AdapterDataInterface>&) override {
    // One upload of a river at a time, so mLast needs no lock of its own.
    if (lastSeq <= mLast) ++mTally.disorder;
    mLast = lastSeq;
    mTally.lastUploaded = lastSeq;
    mTally.documents += static_cast<std::int64_t>(entries.size());
    return true;
  }

private:
  Tally& mTally;
  std::int64_t mLast = -1;
  bool mStopSeen = false;
};

using RiverStress = DocStoreTest;

TEST_F(RiverStress, RiversComeAndGoWhileDocumentsArrive) {
  constexpr int kRivers = 4;
  constexpr int kDocuments = 20000;
  constexpr int kBatch = 250;
  std::vector<std::string> sources{mDatabase};
  for (int i = 1; i < kRivers; ++i) sources.push_back(makeStore("src" + std::to_string(i)));
  std::vector<Tally> tallies(kRivers);

  auto registry = std::make_unique<DocStoreRiver>(8, 300, false);
  auto addRiver = [&](int river) {
    std::unique_ptr<DocStoreRiver::DstAdapter> adapter = std::make_unique<CountingAdapter>(tallies[river]);
    registry->addRiver(params(sources[river]), adapter);
  };
  for (int river = 0; river < kRivers; ++river) addRiver(river);

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    qz::pg::qzPostgreConnectionPool pool("stress writer");
    for (int written = 0; written < kDocuments; written += kBatch) {
      const std::string& source = sources[(written / kBatch) % kRivers];
      bool failed = false;
      kv::server::DocStoreUploader uploader(failed, pool, params(source), &TypeCode, {}, false, "", kBatch,
                                            1ull << 30);
      const std::vector<char> content = Content(R"({"v":1})");
      for (int i = 0; i < kBatch; ++i) uploader.addCompressedDocument("d" + std::to_string(written + i), 5, 1, content);
      uploader.uploadDocuments(true);
      EXPECT_FALSE(failed);
    }
    writing = false;
  });
  // Rivers 1 to 3 come and go; river 0 stays.
  std::thread churn([&] {
    for (int round = 0; writing; ++round) {
      const int river = 1 + round % (kRivers - 1);
      registry->removeRiver(params(sources[river]));
      EXPECT_EQ(tallies[river].alive.load(), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      addRiver(river);
      registry->restartRiver(params(sources[river]));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
  writer.join();
  churn.join();

  std::int64_t lastOfFirst = 0;
  ASSERT_TRUE(kv::proxy::DocStoreRiverPgAdapter::GetMaxDocumentSequence(lastOfFirst, mParameters, mPool));
  EXPECT_TRUE(qzpgtest::WaitFor([&] { return tallies[0].endOfData.load() == lastOfFirst; }, 60000))
      << tallies[0].endOfData.load() << " of " << lastOfFirst;
  EXPECT_EQ(tallies[0].documents.load(), kDocuments / kRivers);
  registry.reset();
  for (const Tally& tally : tallies) {
    EXPECT_EQ(tally.disorder.load(), 0);
    EXPECT_EQ(tally.alive.load(), 0);
  }
}

} // namespace
} // namespace docstoretest
