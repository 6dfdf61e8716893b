#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/GenericContainerCommand.h>

#include <QByteArray>
#include <QString>

namespace kv::client {

/// Sets one indexed value of a content (an annotation's position, say)
/// through the content's own getter and setter, as an undo step. It keeps
/// the content id, the index and both values, and looks the content up in
/// its container on every run: a content that is gone, or of another class,
/// or a destroyed container, makes the run do nothing. Without an old value
/// the first redo reads it through the getter. Owned by the undo stack;
/// GUI thread.
template <class tContent, class tIndex, class tValue,
          void (tContent::*Getter)(tIndex, tValue&) const,
          void (tContent::*Setter)(tIndex, const tValue&)>
class UpdateIndexedContentValue : public GenericContainerCommand {
public:
  UpdateIndexedContentValue(kv::asset::Container* container, const QByteArray& contentId,
                            tIndex index, const tValue* oldValue, const tValue& newValue,
                            QUndoCommand* parent = nullptr)
      : GenericContainerCommand(QString(), container, parent), mContentId(contentId),
        mIndex(index), mOldValue(oldValue ? *oldValue : tValue()), mNewValue(newValue),
        mReadOldValue(oldValue == nullptr) {}

  void redo() override {
    tContent* content = find();
    if (!content) return;
    if (mReadOldValue) {
      mReadOldValue = false;
      (content->*Getter)(mIndex, mOldValue);
    }
    (content->*Setter)(mIndex, mNewValue);
  }

  void undo() override {
    if (tContent* content = find()) (content->*Setter)(mIndex, mOldValue);
  }

private:
  tContent* find() const {
    kv::asset::Container* container = getContainer();
    return container ? container->template getContent<tContent>(mContentId) : nullptr;
  }

  QByteArray mContentId;
  tIndex mIndex;
  tValue mOldValue;
  tValue mNewValue;
  bool mReadOldValue;
};

} // namespace kv::client
