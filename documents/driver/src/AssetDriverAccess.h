#pragma once
// The tests' way into the driver: task bodies of their own in place of the
// storage tasks, to hold the worker at a chosen step. Not part of the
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
  static void readBulkDocuments(std::string& reply, AssetDriver::tGetResults& results,
                                const kv::client::AttributesDictionnaryInterface* dictionary) {
    AssetDriver::ReadBulkDocuments(reply, results, dictionary);
  }
};

} // namespace kv::asset
