/*
 * Geometry and metadata export actions are triggered against export services that only record the
 * call, so each test can check whether an export was asked for and with which arguments. An action
 * takes its items or group from setData and asks the services for the current profile at trigger
 * time; with no profile, nothing is exported. The tests switch the profile through the public
 * pointers of the recorder and then read its list of calls.
 */
#include <TaskCore/GeometryExportAction.h>
#include <TaskCore/MetadataExportAction.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/ServicesInterface.h>

#include <KalKernel/kalActionManager.h>

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::ExportProfilModelInterface;
using kv::client::ExportServicesInterface;

/// Export services that record every export asked of them.
class RecordingExports : public exporttest::TestExportServices {
public:
  // The items are held by value and stay readable after the action changes its data; the profile
  // pointers are only compared and not owned.
  struct Call {
    std::vector<tExportItem> items;
    const ExportProfilModelInterface* geometric;
    const ExportProfilModelInterface* metadata;
    bool flag;
    tFrameUpdaterCallback callback;
    void* data;
  };
  // Returns whatever the test has set, where null stands for no current profile.
  const ExportProfilModelInterface* getCurrentGeometricProfil() override { return mGeometric; }
  const ExportProfilModelInterface* getCurrentMetadataProfil() override { return mMetadata; }
  void exportItems(const std::vector<tExportItem>& items, const ExportProfilModelInterface* geometric,
                   const ExportProfilModelInterface* metadata, bool flag,
                   tFrameUpdaterCallback callback, void* data) override {
    mCalls.push_back({items, geometric, metadata, flag, callback, data});
  }
  const ExportProfilModelInterface* mGeometric = nullptr;
  const ExportProfilModelInterface* mMetadata = nullptr;
  std::vector<Call> mCalls;
};

class ExportActionsTest : public ::testing::Test {
protected:
  RecordingExports mExports;
  // The bundle keeps the address of mExports, which is declared first and so is destroyed after
  // it.
  kv::client::ServicesInterface mBundle{nullptr, nullptr, nullptr, &mExports};
  kal::kalActionManager mManager{nullptr};
  kv::client::GeometricProfilModel mGeometric;
  kv::client::MetadataProfilModel mMetadata;
};

TEST_F(ExportActionsTest, GeometryExportsTheItemsWithTheCurrentProfile) {
  kv::client::GeometryExportAction action(&mBundle, &mManager);
  EXPECT_EQ(action.getActionStdName(), "GeometryExportAction");
  mExports.mGeometric = &mGeometric;
  action.trigger();
  // A profile is current but setData has not been called: without items there is no export.
  EXPECT_TRUE(mExports.mCalls.empty());

  ExportServicesInterface::tExportItem item;
  item.mSimplification = 7;
  action.setData({item, item}, true);
  mExports.mGeometric = nullptr;
  action.trigger();
  // Now the items are there and the profile is missing, which stops the export too.
  EXPECT_TRUE(mExports.mCalls.empty());

  mExports.mGeometric = &mGeometric;
  action.trigger();
  ASSERT_EQ(mExports.mCalls.size(), 1u);
  // The reference points into a vector, so no further trigger may follow while it is in use.
  const RecordingExports::Call& call = mExports.mCalls[0];
  EXPECT_EQ(call.items.size(), 2u);
  EXPECT_EQ(call.items[1].mSimplification, 7);
  EXPECT_EQ(call.geometric, &mGeometric);
  EXPECT_EQ(call.metadata, nullptr);
  EXPECT_TRUE(call.flag);
  EXPECT_EQ(call.callback, nullptr);
  EXPECT_EQ(call.data, nullptr);
}

TEST_F(ExportActionsTest, MetadataExportsTheGroupWithTheCurrentProfile) {
  kv::client::MetadataExportAction action(&mBundle, &mManager);
  EXPECT_EQ(action.getActionStdName(), "MetadataExportAction");
  auto group = std::make_unique<kv::client::ObjectGroupModel>();
  action.setData(group.get());
  action.trigger();
  // The group is set but no metadata profile is current yet.
  EXPECT_TRUE(mExports.mCalls.empty());

  mExports.mMetadata = &mMetadata;
  action.trigger();
  ASSERT_EQ(mExports.mCalls.size(), 1u);
  ASSERT_EQ(mExports.mCalls[0].items.size(), 1u);
  EXPECT_EQ(mExports.mCalls[0].items[0].mContent, group.get());
  EXPECT_EQ(mExports.mCalls[0].geometric, nullptr);
  EXPECT_EQ(mExports.mCalls[0].metadata, &mMetadata);
  EXPECT_FALSE(mExports.mCalls[0].flag);

  // A group destroyed meanwhile counts as none: what is visible is exported.
  group.reset();
  action.trigger();
  ASSERT_EQ(mExports.mCalls.size(), 2u);
  // An item is still passed for the destroyed group, but its content pointer is null rather than
  // dangling.
  EXPECT_EQ(mExports.mCalls[1].items[0].mContent, nullptr);
}

} // namespace
