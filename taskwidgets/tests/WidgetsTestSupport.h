#pragma once

// What the widget tests share: a session with one task container holding a
// visibility (the ordered list of layers) and its layers, TaskCore's
// content models registered, common services with a real action manager,
// and context services that keep the active object group (the plug-in,
// which implements them, is not a library these tests link).

#include <TaskCore/Container.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityModel.h>

#include "ContentModelsTestSupport.h"
#include "FakeContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace widgettest {

class ActiveGroupContext : public actiontest::FakeContext {
public:
  const QByteArray& getActiveObjectGroupId() override { return mActiveGroup; }
  void setActiveObjectGroup(const QByteArray& id) override {
    mActiveGroup = id;
    ++mActiveGroupChanges;
  }

  QByteArray mActiveGroup;
  int mActiveGroupChanges = 0;
};

class SessionFixture : public ::testing::Test {
protected:
  /// A task with a visibility listing `count` layers.
  void makeTask(int count) {
    mContainer = new kv::asset::Container();
    ASSERT_TRUE(mSession.addContainer(mContainer, -1));
    mContext.mSession = &mSession;
    mVisibility = contenttest::Add(*mContainer, new kv::client::VisibilityModel());
    for (int i = 0; i < count; ++i) {
      auto* layer = contenttest::Add(*mContainer, new kv::client::LayerModel());
      layer->setName(QStringLiteral("Layer %1").arg(i));
      mVisibility->push_back(layer->getContentId());
      mLayers.push_back(layer);
    }
  }

  QByteArray id(int index) const { return mLayers.at(index)->getContentId(); }
  QByteArray taskId() const { return mContainer->getContainerId(); }
  QByteArray listId() const { return mVisibility->getContentId(); }

  /// The positions of the selected layers.
  std::vector<int> selected() const {
    std::vector<int> positions;
    for (std::size_t i = 0; i < mLayers.size(); ++i)
      if (mLayers[i]->isSelected()) positions.push_back(static_cast<int>(i));
    return positions;
  }
  void select(const std::vector<int>& positions) {
    for (kv::client::LayerModel* layer : mLayers) layer->setSelected(false);
    for (int position : positions) mLayers.at(position)->setSelected(true);
  }

  const contenttest::RegisteredContentModels mModels;
  contenttest::ActionServices mCommon;
  ActiveGroupContext mContext;
  kv::client::ServicesInterface mServices{&mCommon, nullptr, &mContext};
  kv::asset::Session mSession;
  kv::asset::Container* mContainer = nullptr;
  kv::client::VisibilityModel* mVisibility = nullptr;
  std::vector<kv::client::LayerModel*> mLayers;
};

} // namespace widgettest
