#pragma once

// What the clipboard tests share: a session holding the task container,
// the test content types and the content models registered, a real action
// manager in the common services, context services that name the active
// task and annotation, and readers of what the clipboard holds.

#include <TaskCore/Container.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include "ContentModelsTestSupport.h"
#include "FakeContext.h"
#include "TestContents.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QUndoStack>

namespace actiontest {

using tasktest::LeafContent;
using tasktest::ListContent;

inline QString Format(const QByteArray& type) {
  return kv::client::CopyContentAction::sMimeTypePrefix + QString::fromUtf8(type);
}

/// Replaces the clipboard's data by the formats given.
inline void SetClipboard(const std::vector<std::pair<QString, QByteArray>>& formats) {
  auto* data = new QMimeData();
  for (const auto& [type, bytes] : formats) data->setData(type, bytes);
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

inline QByteArray ClipboardBytes(const QString& type) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return data ? data->data(type) : QByteArray();
}

inline QStringList ClipboardFormats() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return data ? data->formats() : QStringList();
}

/// A format's payloads, read by Qt's own JSON parser.
inline QVariantList Payloads(const QByteArray& type) {
  return QJsonDocument::fromJson(ClipboardBytes(Format(type))).toVariant().toList();
}

class ClipboardFixture : public ::testing::Test {
protected:
  void SetUp() override {
    mContainer = new kv::asset::Container();
    ASSERT_TRUE(mSession.addContainer(mContainer, -1));
    mContext.mSession = &mSession;
    mContext.mActiveTaskId = mContainer->getContainerId();
    SetClipboard({});
  }

  kal::kalActionManager& manager() { return mServices.mManager; }
  QUndoStack& stack() { return manager().editUndoStack(); }

  template <class T> T* add(T* content, kv::asset::Container* container = nullptr) {
    EXPECT_TRUE((container ? container : mContainer)->addContent(content, nullptr, true));
    return content;
  }
  LeafContent* leaf(const QString& text, const QStringList& pictures = {},
                    kv::asset::Container* container = nullptr) {
    auto* content = add(new LeafContent(), container);
    content->mText = text;
    content->mPictures = pictures;
    return content;
  }
  ListContent* list(const std::vector<const kv::asset::Content*>& members,
                    const QByteArray& thumbnail = {}, kv::asset::Container* container = nullptr) {
    auto* content = add(new ListContent(), container);
    for (const kv::asset::Content* member : members) content->mMembers.append(member->getContentId());
    content->mThumbnail = thumbnail;
    return content;
  }

  /// Copies the contents of the container (the task's by default) onto the
  /// clipboard.
  void copy(const std::vector<QByteArray>& ids, kv::asset::Container* container = nullptr) {
    kv::client::CopyContentAction action(&mBundle, &manager());
    action.setContentsToCopy(container ? container : mContainer, ids, nullptr, nullptr);
    action.trigger();
  }

  const tasktest::RegisteredTestContents mTestTypes;
  const contenttest::RegisteredContentModels mModels;
  contenttest::ActionServices mServices;
  FakeContext mContext;
  kv::client::ServicesInterface mBundle{&mServices, nullptr, &mContext};
  kv::asset::Session mSession;
  kv::asset::Container* mContainer = nullptr;
};

} // namespace actiontest
