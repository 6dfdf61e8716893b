#pragma once

// The adapter database of the test cluster (AdapterDatabase.h) with its
// part-instance tables and the adapter's metadata engine connected to it,
// so that the solvers the adapter makes answer over PostgreSQL. A derived
// fixture makes its solvers after SetUp and releases them before TearDown.

#include "AdapterDatabase.h"

#include <LumerisPlugin/CommonServices.h>

#include <KevraneDBAdapter/MetadataEngine.h>

#include <memory>

namespace plugintest {

class ConnectedAdapter : public adaptertest::AdapterDatabase {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(addPartInstanceTables(), "");
    mEngine = std::make_unique<kv::client::MetadataEngine>(QStringLiteral("kevrane"), nullptr);
    ASSERT_TRUE(mEngine->connectToDB("t", mDmuInfo, mPool.get(), mParameters, nullptr, mQueryUrl, mToken,
                                     mGeometricCache, mServices.get()));
  }
  void TearDown() override {
    mEngine.reset();
    mServices.reset();
    AdapterDatabase::TearDown();
  }

  std::unique_ptr<kv::client::CommonServices> mServices = std::make_unique<kv::client::CommonServices>(nullptr);
  std::unique_ptr<kv::client::MetadataEngine> mEngine;
};

} // namespace plugintest
