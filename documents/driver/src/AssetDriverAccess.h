#pragma once
// The tests' way into the driver: task bodies of their own in place of the
// storage tasks, to hold the worker at a chosen step; the private body
// builders and reply readers. Not part of the
// library's face.

#include <TaskCore/AssetDriver.h>

#include "AssetDriverTasks.h"

namespace kv::asset {

struct AssetDriverAccess {
  using tTaskBody = AssetDriver::tTaskBody;
  /// Before the first request only: the worker reads it without a lock.
  static void setTaskBody(AssetDriver& driver, tTaskBody body) {
    driver.mTaskBodyOverride = std::move(body);
  }
  static QByteArray aggregationQuery(AssetDriver& driver, AssetDriver::AggregationTerm terms,
                                     const AssetDriver::FilterInformations& filter) {
    return driver.createESAggregationQuery(terms, filter);
  }
  static void readSearchReply(const std::string& body, AssetDriver::tSearchResults& results,
                              unsigned int& total, AssetDriver::RequestResultStatus& status) {
    AssetDriver::ReadSearchReply(body, results, total, status);
  }
  static void readAggregationReply(const std::string& body,
                                   AssetDriver::tAggregationResults& results,
                                   AssetDriver::RequestResultStatus& status) {
    AssetDriver::ReadAggregationReply(body, results, status);
  }
  static void readBulkDocuments(std::string& reply, const std::set<QByteArray>& requested,
                                AssetDriver::tGetResults& results,
                                const kv::client::AttributesDictionnaryInterface* dictionary) {
    AssetDriver::ReadBulkDocuments(reply, requested, results, dictionary);
  }
  /// Runs the import body on the calling thread with the given context,
  /// whose decompressor is kept for the next call.
  static AssetDriver::tImportResults
  importFiles(AssetDriver::ThreadCtx& context, const QStringList& paths,
              const kv::client::AttributesDictionnaryInterface* dictionary) {
    ImportTask task(true, dictionary, nullptr, nullptr);
    task.mRequests = paths;
    AssetDriver::ProcessImportTask(task, context);
    return std::move(task.mResults);
  }
};

} // namespace kv::asset
