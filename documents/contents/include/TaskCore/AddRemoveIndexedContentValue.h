#pragma once

#include <TaskCore/Container.h>

#include <QByteArray>
#include <QPointer>
#include <QUndoCommand>

namespace kv::client {

/// Inserts a value into, or removes one from, an indexed list of a content
/// (a view of an annotation content, say) as an undo step, through the
/// content's own insertion (answering the index it used) and removal
/// (handing the removed value back) functions. Remove mode: redo removes
/// and keeps the value, undo puts it back at the index. Add mode: redo
/// inserts and keeps the index the content used, undo removes at it.
///
/// The command keeps the content id and looks the content up on every run;
/// a content that is gone or of another class, or a destroyed container,
/// makes the run do nothing. Owned by the undo stack; GUI thread.
template <class tIndex, class tValue, class tContent,
          tIndex (tContent::*Insert)(const tValue&, tIndex),
          void (tContent::*Remove)(tIndex, tValue*)>
class AddRemoveIndexedContentValue : public QUndoCommand {
public:
  AddRemoveIndexedContentValue(kv::asset::Container* container, const QByteArray& contentId,
                               tIndex index, const tValue& value, bool remove)
      : mContainer(container), mContentId(contentId), mIndex(index), mValue(value),
        mRemove(remove) {}
  ~AddRemoveIndexedContentValue() override = default;

  void redo() override {
    tContent* content = find();
    if (!content) return;
    if (mRemove)
      (content->*Remove)(mIndex, &mValue);
    else
      mIndex = (content->*Insert)(mValue, mIndex);
  }

  void undo() override {
    tContent* content = find();
    if (!content) return;
    if (mRemove)
      (content->*Insert)(mValue, mIndex);
    else
      (content->*Remove)(mIndex, nullptr);
  }

private:
  tContent* find() const {
    kv::asset::Container* container = mContainer.data();
    return container ? container->template getContent<tContent>(mContentId) : nullptr;
  }

  QPointer<kv::asset::Container> mContainer;
  QByteArray mContentId;
  tIndex mIndex;
  tValue mValue;
  bool mRemove;
};

} // namespace kv::client
