#pragma once

// What the content-model tests share: the content models registered with
// the factory as the library registers them, common services that give
// every solver and filter a fake backend (the database adapter, which
// evaluates them, is not a library these tests link), a container that
// holds the contents under test, and the JSON round trip of a map.

#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/ObjectGroupContainerModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/VisibilityModel.h>
#include <TaskCore/factory.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalKernel/kalActionManager.h>

#include "FakeServices.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace contenttest {

using kv::asset::Content;

/// The creators in the order the library registers them, then the ignored
/// "configuration"; unregistered in the same order.
inline const std::vector<kv::asset::factory::tCreateContent>& ContentModelCreators() {
  using namespace kv::client;
  static const std::vector<kv::asset::factory::tCreateContent> creators = {
      CameraModel::CreateInstance,      ColorBucketModel::CreateInstance,
      ExportBucketModel::CreateInstance, ObjectGroupModel::CreateInstance,
      VisibilityModel::CreateInstance,  ExportsModel::CreateInstance,
      LayerModel::CreateInstance,       ColorsModel::CreateInstance,
      CutPlaneModel::CreateInstance,    AnnotationModel::CreateInstance,
      CutPlanes::CreateInstance,        DrawingModel::CreateInstance,
      ApplicableConf::CreateInstance,   LegendModel::CreateInstance};
  return creators;
}

class RegisteredContentModels {
public:
  RegisteredContentModels() {
    for (auto creator : ContentModelCreators()) kv::asset::factory::RegisterContent(creator);
    kv::asset::factory::RegisterContentToIgnore("configuration");
  }
  ~RegisteredContentModels() {
    for (auto creator : ContentModelCreators()) kv::asset::factory::UnRegisterContent(creator);
    kv::asset::factory::UnRegisterContentToIgnore("configuration");
  }
  RegisteredContentModels(const RegisteredContentModels&) = delete;
  RegisteredContentModels& operator=(const RegisteredContentModels&) = delete;
};

/// Gives each solver and filter one deferred fake backend and counts the
/// requests.
class BackendServices : public tasktest::FakeCommonServices {
public:
  void addFilterSolverImplementation(kv::client::FilterSolver* solver) override {
    ++mSolverRequests;
    querytest::Attach<querytest::FakeSolverImplementation>(*solver);
  }
  void addFilterImplementation(kv::client::Filter* filter) override {
    mFilterRequests.push_back(filter->getFilterId());
    querytest::Attach<querytest::FakeFilterImplementation>(*filter);
  }

  int mSolverRequests = 0;
  std::vector<kv::client::Filter::FilterId> mFilterRequests;
};

/// Common services that hand out a real action manager, so that pushed
/// commands land on a real undo stack.
class ActionServices : public BackendServices {
public:
  kal::kalActionManager* getActionManager() override { return &mManager; }
  kal::kalActionManager mManager{nullptr};
};

/// The bundle around the backend services.
struct Services {
  BackendServices mCommon;
  kv::client::ServicesInterface mBundle{&mCommon};
};

/// Takes the content into the container and answers it, still typed.
template <class T> T* Add(kv::asset::Container& container, T* content) {
  EXPECT_TRUE(container.addContent(content, nullptr, true));
  return content;
}

/// The map after a trip through JSON text, as a stored document makes it.
inline QVariantMap ThroughJson(const QVariantMap& map) {
  std::string text;
  EXPECT_TRUE(qz::json::Json2Qt::Convert(map, text, false));
  QVariantMap read;
  EXPECT_TRUE(qz::json::Json2Qt::Convert(text.data(), text.size(), read)) << text;
  return read;
}

inline QVariantMap Written(const Content& content) {
  QVariantMap map;
  content.toVariantMap(map);
  return map;
}

/// Counts contentModified() of a content.
class ModifiedCounter {
public:
  explicit ModifiedCounter(const Content* content) {
    QObject::connect(content, &Content::contentModified, &mContext, [this] { ++mCount; });
  }
  int count() const { return mCount; }

private:
  QObject mContext;
  int mCount = 0;
};

} // namespace contenttest
