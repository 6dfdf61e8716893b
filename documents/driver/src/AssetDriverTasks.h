#pragma once
// The task records the request methods fill and the worker's context. A task
// belongs to the worker from installation until it is marked finished, then
// to the thread that delivers it; nothing in it is locked.

#include <TaskCore/AssetDriver.h>

#include <HttpKit/HttpConnection.h>
#include <qzCompress/LzmaIoDeviceCompressor.h>
#include <qzCompress/LzmaIoDeviceDeCompressor.h>

#include <atomic>
#include <memory>

namespace kv::asset {

enum AssetTaskKind : int {
  ATK_Get = 0,
  ATK_Commit = 1,
  ATK_Delete = 2,
  ATK_Export = 3,
  ATK_Import = 4,
  ATK_Search = 5,
  ATK_Aggregation = 6,
};

struct AssetDriver::ThreadTask {
  ThreadTask(int kind, bool interruptible,
             const kv::client::AttributesDictionnaryInterface* dictionary)
      : mKind(kind), mInterruptible(interruptible), mDictionary(dictionary) {}
  virtual ~ThreadTask() = default;
  /// Calls the callback with the results; the task is deleted afterwards.
  virtual void deliver() = 0;

  int mKind;
  bool mInterruptible;
  const kv::client::AttributesDictionnaryInterface* mDictionary;
  /// Set at installation: tells this task from a later one at its address.
  std::uint64_t mSerial = 0;
};

/// The common shape of the request kinds: requests in, results out, a
/// callback with the user data.
template <int tKind, class tRequests, class tResults, class tCallback>
struct AssetDriverListTask : AssetDriver::ThreadTask {
  AssetDriverListTask(bool interruptible,
                      const kv::client::AttributesDictionnaryInterface* dictionary,
                      tCallback callback, void* userData)
      : ThreadTask(tKind, interruptible, dictionary), mCallback(callback), mUserData(userData) {}
  void deliver() override {
    if (mCallback != nullptr) mCallback(mResults, mUserData);
  }
  tRequests mRequests;
  tResults mResults;
  tCallback mCallback;
  void* mUserData;
};

struct AssetDriver::ThreadCtx {
  std::unique_ptr<qz::lzma::LzmaIoDeviceCompressor> mCompressor;
  std::unique_ptr<qz::lzma::LzmaIoDeviceDeCompressor> mDecompressor;
  qz::http::HttpConnection mConnection{true};
  qz::http::HttpConnection::ConnectionParameters mParameters;
  SessionInformations mSession;
  bool* mCancel = nullptr;

  bool isCanceled() const { return std::atomic_ref<bool>(*mCancel).load(); }
  /// The URL of a document (or of "_all_docs", "_bulk_docs") of the
  /// session's database.
  qz::Url documentUrl(const QByteArray& path, const qz::Url::tParameters& query = {}) const {
    return mSession.mCouchParameters.toDocumentUrl(mSession.mDatabaseName, path.toStdString(),
                                                   query);
  }
};

using GetTask = AssetDriverListTask<ATK_Get, AssetDriver::tGetRequests, AssetDriver::tGetResults,
                                    AssetDriver::tGetCallback>;
/// The fetch also carries how it treats the listed revisions.
struct AssetDriverGetTask : GetTask {
  using GetTask::GetTask;
  int mBehavior = AssetDriver::GB_SkipUpToDate;
};
using CommitTask = AssetDriverListTask<ATK_Commit, AssetDriver::tCommitRequests,
                                       AssetDriver::tCommitResults, AssetDriver::tCommitCallback>;
using DeleteTask = AssetDriverListTask<ATK_Delete, AssetDriver::tDeleteRequests,
                                       AssetDriver::tDeleteResults, AssetDriver::tDeleteCallback>;
using ExportTask = AssetDriverListTask<ATK_Export, AssetDriver::tExportRequests,
                                       AssetDriver::tExportResults, AssetDriver::tExportCallback>;
using ImportTask = AssetDriverListTask<ATK_Import, QStringList, AssetDriver::tImportResults,
                                       AssetDriver::tImportCallback>;

/// A search or an aggregation: one body posted, results with a count and
/// one status for the whole request.
template <int tKind, class tResults, class tCallback>
struct AssetDriverQueryTask : AssetDriver::ThreadTask {
  AssetDriverQueryTask(const QByteArray& query, tCallback callback, void* userData)
      : ThreadTask(tKind, true, nullptr), mUserData(userData), mQuery(query),
        mCallback(callback) {}
  void deliver() override {
    if (mCallback != nullptr) mCallback(mResults, mCount, mStatus, mUserData);
  }
  void* mUserData;
  QByteArray mQuery;
  tResults mResults;
  AssetDriver::RequestResultStatus mStatus;
  /// The search's total hit count; aggregations leave it 0.
  unsigned int mCount = 0;
  tCallback mCallback;
};
using SearchTask = AssetDriverQueryTask<ATK_Search, AssetDriver::tSearchResults,
                                        AssetDriver::tSearchCallback>;
using AggregationTask = AssetDriverQueryTask<ATK_Aggregation, AssetDriver::tAggregationResults,
                                             AssetDriver::tAggregationCallback>;

} // namespace kv::asset
