#pragma once

// A river destination for the registry tests: it records every call in a
// journal that outlives it (the registry owns and destroys the adapter) and
// can be told to refuse, to drop every header, or to hold an upload until
// released.

#include <PgRecordStore/DocStoreRiverDstAdapter.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace docstoretest {

struct Journal {
  struct Call {
    Call(std::string what, std::int64_t at = 0, std::size_t n = 0) : op(std::move(what)), seq(at), count(n) {}
    std::string op; // "need", "start", "start@registration", "filter", "process", "upload", "all", "destroyed"
    std::int64_t seq = 0;
    std::size_t count = 0;
    std::vector<std::string> names;
  };

  // Knobs, set by the test (under the lock).
  bool needProcess = false;
  bool eraseAll = false;
  int failUploads = 0;
  bool holdUpload = false;
  std::int64_t startSeq = 0;

  std::vector<Call> calls;
  int dataAlive = 0;
  bool stopSeen = false; // the stop flag as the last upload saw it when released

  mutable std::mutex mutex;
  std::condition_variable changed;

  void add(Call call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
    changed.notify_all();
  }
  std::vector<Call> all(const std::string& op) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Call> found;
    for (const Call& call : calls)
      if (call.op == op) found.push_back(call);
    return found;
  }
  std::size_t count(const std::string& op) const { return all(op).size(); }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    holdUpload = false;
    changed.notify_all();
  }
};

class RecordingAdapter : public kv::proxy::DocStoreRiver::DstAdapter {
public:
  using Header = kv::proxy::DocStoreRiver::DocStoreEntryHeader;
  using Entry = kv::proxy::DocStoreRiver::DocStoreEntry;

  /// Counts its live instances in the journal.
  struct Data : AdapterDataInterface {
    explicit Data(Journal& journal) : mJournal(journal) {
      std::lock_guard<std::mutex> lock(mJournal.mutex);
      ++mJournal.dataAlive;
    }
    ~Data() override {
      std::lock_guard<std::mutex> lock(mJournal.mutex);
      --mJournal.dataAlive;
    }
    Journal& mJournal;
  };

  explicit RecordingAdapter(Journal& journal) : mJournal(journal) {}
  ~RecordingAdapter() override { mJournal.add(Journal::Call("destroyed")); }

  const char* getDebugDisplayName() const override { return "recorder"; }
  bool isNeedToProcessDocuments() override {
    mJournal.add(Journal::Call("need"));
    std::lock_guard<std::mutex> lock(mJournal.mutex);
    return mJournal.needProcess;
  }
  bool onAllDocumentsRetrieved(std::int64_t seq, const bool&) override {
    mJournal.add(Journal::Call("all", seq));
    return true;
  }
  bool onStartRiver(std::int64_t& seq, bool atRegistration, const bool&) override {
    mJournal.add(Journal::Call(atRegistration ? "start@registration" : "start", seq));
    std::lock_guard<std::mutex> lock(mJournal.mutex);
    seq = mJournal.startSeq;
    return true;
  }
  bool removeDocumentsThatAreNotNeeded(std::list<Header>& headers, bool&, const bool&) override {
    Journal::Call call("filter", headers.empty() ? 0 : headers.back().seq, headers.size());
    for (const Header& header : headers) call.names.push_back(header.docname);
    mJournal.add(call);
    std::lock_guard<std::mutex> lock(mJournal.mutex);
    if (mJournal.eraseAll) headers.clear();
    return true;
  }
  bool processDocument(std::list<Entry>& entries, const bool&,
                       std::unique_ptr<AdapterDataInterface>& data) override {
    mJournal.add(Journal::Call("process", 0, entries.size()));
    data = std::make_unique<Data>(mJournal);
    return true;
  }
  bool uploadDocuments(std::list<Entry>& entries, std::int64_t lastSeq, const bool& stop,
                       std::unique_ptr<AdapterDataInterface>& data) override {
    Journal::Call call("upload", lastSeq, entries.size());
    for (const Entry& entry : entries) call.names.push_back(entry.docname);
    if (data) call.names.push_back("<data>");
    mJournal.add(call);
    std::unique_lock<std::mutex> lock(mJournal.mutex);
    // A held upload ends only when the test releases it, removal or not.
    mJournal.changed.wait(lock, [&] { return !mJournal.holdUpload; });
    mJournal.stopSeen = isStopRequested(stop);
    lock.unlock();
    mJournal.add(Journal::Call("upload-returned", lastSeq));
    lock.lock();
    if (mJournal.failUploads > 0) {
      --mJournal.failUploads;
      return false;
    }
    return true;
  }

private:
  Journal& mJournal;
};

} // namespace docstoretest
