#pragma once

// A data-package task's world: a real session, action manager and task
// library, a context that records the active ids the task sets, and export
// services that keep the jobs handed to them (the plug-in, which runs the
// jobs on its worker and calls back, is not a library these tests link).
// Two test formats stand for the geometry and bill-of-materials writers.

#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/DatapackageTask.h>
#include <LumerisTasks/KevraneTaskLibrary.h>

#include <TaskCore/Container.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/Session.h>
#include <TaskCore/SuffixesAndDescription.h>

#include "ContentModelsTestSupport.h"
#include "ExportTestSupport.h"
#include "FakeGuiServices.h"
#include "support/RecordingContext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace tasklibtest {

class DatapackageContext : public RecordingContext {
public:
  void setActiveColorsModel(const QByteArray& id, bool) override { mCalls << "colors " + id; }
  void setActiveExportsModel(const QByteArray& id) override { mCalls << "exports " + id; }
  void setActiveTaskWidget(QWidget* widget) override {
    mCalls << (widget ? "widget" : "no widget");
  }
};

class DatapackageExports : public exporttest::TestExportServices {
public:
  struct Call {
    std::vector<tExportItem> items;
    const kv::client::ExportProfilModelInterface* geometric;
    const kv::client::ExportProfilModelInterface* metadata;
    bool flag;
    tFrameUpdaterCallback callback;
    void* data;
  };
  using TestExportServices::TestExportServices;
  void exportItems(const std::vector<tExportItem>& items,
                   const kv::client::ExportProfilModelInterface* geometric,
                   const kv::client::ExportProfilModelInterface* metadata, bool flag,
                   tFrameUpdaterCallback callback, void* data) override {
    mCalls.push_back({items, geometric, metadata, flag, callback, data});
  }
  /// The last call's jobs are done: its callback, as the worker's end calls it.
  void finishJobs() {
    ASSERT_FALSE(mCalls.empty());
    bool failed = false;
    if (mCalls.back().callback) mCalls.back().callback(true, false, mCalls.back().data, failed);
  }
  std::vector<Call> mCalls;
};

class DatapackageGui : public contenttest::FakeGuiServices {
public:
  void showStatusMessage(const QString& text, int duration) override {
    mStatus << QStringLiteral("%1|%2").arg(text).arg(duration);
  }
  QStringList mStatus;
};

class DatapackageCommon : public contenttest::ActionServices {
public:
  bool canExport3D() override { return mCanExport3D; }
  kv::client::AccountDatabase* getAccountDatabase() override { return mAccounts; }
  QString getCurrentAccountId() override { return mAccountId; }
  bool mCanExport3D = true;
  kv::client::AccountDatabase* mAccounts = nullptr;
  QString mAccountId;
};

class DatapackageFixture : public ::testing::Test {
protected:
  static constexpr const char* cGeometryFormat = "Format_Test_Geometry";
  static constexpr const char* cBomFormat = "Format_Test_Bom";

  void SetUp() override {
    mContext.mSession = &mSession;
    for (auto [id, suffix] : {std::pair{cGeometryFormat, "fbx"}, std::pair{cBomFormat, "csv"}}) {
      kv::client::SuffixesAndDescription format;
      format.mId = id;
      format.mSuffixes = QStringList{QString::fromLatin1(suffix), QStringLiteral("other")};
      mExports.registerFileExtension(format);
    }
    mLibrary = std::make_unique<kv::client::KevraneTaskLibrary>(nullptr, nullptr, &mBundle);
  }
  void TearDown() override { mLibrary.reset(); }

  /// A new data-package container of the session, served by its task.
  kv::client::DatapackageTask* serve() {
    auto* container = new kv::asset::Container();
    container->setApplicationType("DatapackageTask");
    EXPECT_TRUE(mSession.addContainer(container, -1));
    EXPECT_TRUE(mLibrary->instantiateTask(container));
    return dynamic_cast<kv::client::DatapackageTask*>(
        mLibrary->getTaskInterface(container->getContainerId()));
  }
  /// Appends buckets of these names to the container's first exports model.
  static void addBuckets(kv::asset::Container& container, const QStringList& names) {
    kv::client::ExportsModel* exports = container.getContentsOfType<kv::client::ExportsModel>().front();
    for (const QString& name : names) {
      auto* bucket = new kv::client::ExportBucketModel();
      bucket->setName(name);
      ASSERT_TRUE(container.addContent(bucket, nullptr, false));
      exports->push_back(bucket->getContentId());
    }
  }
  /// A package profile over the two test formats.
  static kv::client::DatapackageProfilModel profile(bool withBom) {
    kv::client::DatapackageProfilModel profile;
    profile.editGeometricProfil().setFormatName(cGeometryFormat);
    profile.editMetadataProfil().setFormatName(cBomFormat);
    profile.setExportBom(withBom);
    return profile;
  }

  contenttest::RegisteredContentModels mModels;
  DatapackageCommon mCommon;
  DatapackageGui mGui;
  DatapackageContext mContext;
  DatapackageExports mExports;
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mContext, &mExports};
  kv::asset::Session mSession;
  std::unique_ptr<kv::client::KevraneTaskLibrary> mLibrary;
};

} // namespace tasklibtest
