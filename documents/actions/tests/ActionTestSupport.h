#pragma once

// What the action tests share: a task container holding an object group
// and a layer whose filters get fake backends, a real action manager whose
// undo stack the actions push on, with the update actions registered as
// the plug-in registers them, and readers of a group's filter tree.

#include <TaskCore/Container.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include "ContentModelsTestSupport.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <memory>
#include <vector>

namespace actiontest {

using kv::client::Filter;
using kv::client::FilterSet;
using kv::client::ObjectGroupModel;

inline FilterSet& Root(ObjectGroupModel& group) {
  return *group.editFilterSolver()->getRootFilter();
}

/// The ids of the set's direct filters, in order.
inline std::vector<Filter::FilterId> Ids(const FilterSet& set) {
  std::vector<Filter::FilterId> ids;
  for (const Filter* filter : set.getFilters()) ids.push_back(filter->getFilterId());
  return ids;
}

class ActionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    mContainer = std::make_unique<kv::asset::Container>();
    mGroup = contenttest::Add(*mContainer, new ObjectGroupModel());
    mGroup->initializeWithServices(&mBundle);
    mLayer = contenttest::Add(*mContainer, new kv::client::LayerModel());
    mLayer->initializeWithServices(&mBundle);
    manager().addAction(&mUpdateFilter);
    manager().addAction(&mUpdate);
  }

  kal::kalActionManager& manager() { return mServices.mManager; }
  QUndoStack& stack() { return manager().editUndoStack(); }
  QByteArray groupId() const { return mGroup->getContentId(); }

  /// A filter of the type appended to the set (null: root set) of the
  /// group, with the text as data.
  Filter::FilterId add(ObjectGroupModel& group, Filter::FilterTypeValue type, const QVariant& data,
                       const Filter::FilterId& parent = Filter::FilterId::null,
                       Filter::FilterSetType setType = Filter::GenericSet) {
    const Filter::FilterId id =
        group.createFilter({type, setType}, parent, -1, Filter::FilterId::null, false);
    Filter* filter = Root(group).editFilter(id);
    EXPECT_TRUE(filter);
    if (!filter) return id;
    Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    descriptor.setFilterData(data, "build");
    filter->applyFilterDescriptorExceptId(descriptor);
    return id;
  }

  contenttest::ActionServices mServices;
  kv::client::ServicesInterface mBundle{&mServices};
  std::unique_ptr<kv::asset::Container> mContainer;
  ObjectGroupModel* mGroup = nullptr;
  kv::client::LayerModel* mLayer = nullptr;
  kv::client::UpdateFilterAction mUpdateFilter{&mServices.mManager};
  kv::client::UpdateAction mUpdate{&mServices.mManager};
};

} // namespace actiontest
