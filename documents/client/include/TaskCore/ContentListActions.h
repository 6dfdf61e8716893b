#pragma once

// The user actions that edit the ordered content lists of a task container
// (create, move, remove, clone and paste an entry) and the undo command that
// moves an entry. Header-only class templates over the list's element type:
// the plug-in instantiates and registers them, and the tool widgets and the
// task library, which cannot link the plug-in, find them by name and
// recognise them with dynamic_cast (moc takes no templates, so they have no
// meta-object of their own).
//
// Every action is owned by the action manager it is registered with, runs
// on the GUI thread, and acts synchronously when triggered. The caller sets
// the public fields before each activation; the container is held behind a
// guarded pointer, so an action whose container is gone (or was never set)
// does nothing. Undo texts are translated in the contexts the application's
// translations use.

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/CreateDeleteCommand.h>
#include <TaskCore/Notable.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/PasteContentTranslatorInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/TemplateActionObject.h>

#include <KalKernel/kalActionManager.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QUndoCommand>

#include <limits>
#include <vector>

namespace kv::client {

namespace impl {

/// The ordered list of `T` with that id in the container, or null.
template <class T>
OrderedListModel<T>* FindOrderedList(kv::asset::Container* container, const QByteArray& listId) {
  if (!container) return nullptr;
  return dynamic_cast<OrderedListModel<T>*>(container->getContent(listId));
}

/// The contents that `content` aggregates, looked up in its container in
/// the order the walk lists them; a missing id gives a null entry, which
/// the create/delete command skips.
inline std::vector<kv::asset::Content*> AggregatedContents(const kv::asset::Container& container,
                                                           const kv::asset::Content& content) {
  kv::asset::Content::tContentIdVector ids;
  kv::asset::tResourceIdSet unused;
  content.getAggregatedContentsAndReferencedResources(ids, unused);
  std::vector<kv::asset::Content*> contents;
  contents.reserve(ids.size());
  for (const QByteArray& id : ids) contents.push_back(container.getContent(id));
  return contents;
}

} // namespace impl

/// Moves one entry of the ordered list of `T` ("Move content"). The entry
/// at `from` ends at `to`; a `to` outside the list (negative or past the
/// end) means last, and is stored as the last index on the first run so
/// that undo brings the entry back. A `from` outside the list, a list that
/// cannot be found or a container that is gone make both runs do nothing.
/// Owned by the undo stack; GUI thread.
template <class T> class MoveCommand : public QUndoCommand {
public:
  MoveCommand(const QString& text, kv::asset::Container* container, const QByteArray& listId,
              int from, int to)
      : QUndoCommand(text), mContainer(container), mListId(listId), mFrom(from), mTo(to) {}
  ~MoveCommand() override = default;

  void redo() override {
    OrderedListModel<T>* list = impl::FindOrderedList<T>(mContainer.data(), mListId);
    if (!list || mFrom < 0) return;
    const int size = static_cast<int>(list->getContentList().size());
    if (mFrom >= size) return;
    if (mTo < 0 || mTo >= size) mTo = size - 1;
    list->move(static_cast<unsigned int>(mFrom), static_cast<unsigned int>(mTo));
    mMoved = true;
  }

  void undo() override {
    if (!mMoved) return;
    mMoved = false;
    OrderedListModel<T>* list = impl::FindOrderedList<T>(mContainer.data(), mListId);
    if (!list) return;
    list->move(static_cast<unsigned int>(mTo), static_cast<unsigned int>(mFrom));
  }

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mListId;
  int mFrom;
  int mTo;
  /// Whether the last redo moved the entry, which undo then moves back.
  bool mMoved = false;
};

/// Creates a new `T` with the contents it aggregates and appends it to the
/// list, as one undo step "Create content" (at once and without undo step
/// when `mUndoable` is false). Afterwards the container, the list id and
/// the undoable flag are back to their initial values.
template <class T> class CreateAction : public TemplateActionObject {
public:
  CreateAction(const QString& name, const QString& guiName, kal::kalActionManager* manager)
      : TemplateActionObject(name, guiName, manager) {}
  ~CreateAction() override = default;

  void executeAction() override {
    if (kv::asset::Container* container = mContainer.data()) create(container);
    mContainer = nullptr;
    mListId = QByteArray();
    mUndoable = true;
  }

  QPointer<kv::asset::Container> mContainer;
  QByteArray mListId;
  ServicesInterface* mServices = nullptr;
  bool mUndoable = true;

private:
  void create(kv::asset::Container* container) {
    T content;
    // Contents added during the walk are visited too: an aggregated
    // content may bring aggregated contents of its own.
    std::vector<kv::asset::Content*> aggregated;
    content.instanciateAggregatedContent(aggregated);
    for (std::size_t i = 0; i < aggregated.size(); ++i)
      aggregated[i]->instanciateAggregatedContent(aggregated);
    auto* command = new CreateDeleteCommand<T>(QCoreApplication::translate("", "Create content"),
                                               true, container, mListId, &content, aggregated,
                                               mServices, -1);
    kal::kalActionManager* manager = getActionManager();
    if (mUndoable && manager) {
      manager->pushCommand(command);
    } else {
      command->redo();
      delete command;
    }
    for (kv::asset::Content* each : aggregated) delete each;
  }
};

/// Moves the list entry at `mFrom` to `mTo` as one undo step "Move content"
/// (see MoveCommand); a `mFrom` outside the list, or a list not found,
/// pushes no step. The fields stay as set.
template <class T> class MoveAction : public TemplateActionObject {
public:
  MoveAction(const QString& name, const QString& guiName, kal::kalActionManager* manager)
      : TemplateActionObject(name, guiName, manager) {}
  ~MoveAction() override = default;

  void executeAction() override {
    kal::kalActionManager* manager = getActionManager();
    if (!mContainer || !manager) return;
    // An entry that is in no position of the list (a row dragged from
    // another list reads as -1) has nothing to move: no empty undo step.
    const OrderedListModel<T>* list = impl::FindOrderedList<T>(mContainer.data(), mListId);
    if (!list || mFrom < 0 || mFrom >= static_cast<int>(list->getContentList().size())) return;
    manager->pushCommand(new MoveCommand<T>(QCoreApplication::translate("", "Move content"),
                                            mContainer.data(), mListId, mFrom, mTo));
  }

  QPointer<kv::asset::Container> mContainer;
  QByteArray mListId;
  int mFrom = -1;
  int mTo = -1;
};

/// Removes the contents `mContentIds` (each a `T`), with their aggregated
/// contents and list entries, as one undo macro "Remove content"; undo
/// brings each back at its former position. Ids that name no `T` of the
/// container are skipped; when none does, nothing is pushed. The fields
/// stay as set.
template <class T> class RemoveAction : public TemplateActionObject {
public:
  RemoveAction(const QString& name, const QString& guiName, kal::kalActionManager* manager)
      : TemplateActionObject(name, guiName, manager) {}
  ~RemoveAction() override = default;

  void executeAction() override {
    kv::asset::Container* container = mContainer.data();
    kal::kalActionManager* manager = getActionManager();
    if (!container || !manager) return;
    bool any = false;
    for (const QByteArray& id : mContentIds) any = any || container->getContent<T>(id);
    if (!any) return;
    manager->beginCommandMacro(QStringLiteral("Remove content"));
    // Each id is looked up at its turn: an earlier removal may have taken
    // it along as an aggregated content.
    for (const QByteArray& id : mContentIds) {
      const T* content = container->getContent<T>(id);
      if (!content) continue;
      manager->pushCommand(new CreateDeleteCommand<T>(
          QCoreApplication::translate("RemoveAction", "Remove content"), false, container, mListId,
          content, impl::AggregatedContents(*container, *content), mServices, -1));
    }
    manager->endCommandMacro();
  }

  QPointer<kv::asset::Container> mContainer;
  QByteArray mListId;
  std::vector<QByteArray> mContentIds;
  ServicesInterface* mServices = nullptr;
};

/// Inserts a copy of the content `mContentId` (with fresh ids for it and
/// its aggregated contents) at `mIndex` of the list (-1 appends), as one
/// undo step "Clone content". A content that is missing, or whose copies
/// hold no `T`, changes nothing. The fields stay as set.
template <class T> class CloneAction : public TemplateActionObject {
public:
  CloneAction(const QString& name, const QString& guiName, kal::kalActionManager* manager)
      : TemplateActionObject(name, guiName, manager) {}
  ~CloneAction() override = default;

  void executeAction() override {
    kv::asset::Container* container = mContainer.data();
    kal::kalActionManager* manager = getActionManager();
    if (!container || !manager) return;
    std::vector<kv::asset::Content*> copies;
    container->cloneContent(mContentId, copies);
    kv::asset::Content* main = nullptr;
    std::vector<kv::asset::Content*> others;
    for (kv::asset::Content* copy : copies) {
      if (!main && qobject_cast<T*>(copy))
        main = copy;
      else
        others.push_back(copy);
    }
    if (main)
      manager->pushCommand(new CreateDeleteCommand<T>(QCoreApplication::translate("", "Clone content"),
                                                      true, container, mListId, main, others,
                                                      mServices, mIndex));
    for (kv::asset::Content* copy : copies) delete copy;
  }

  QPointer<kv::asset::Container> mContainer;
  QByteArray mListId;
  QByteArray mContentId;
  int mIndex = -1;
  ServicesInterface* mServices = nullptr;
};

/// Adds the contents that the translator extracts from the clipboard to the
/// container and to the list, the i-th at `mIndex` + i, or each appended in
/// order when `mIndex` is negative, as one undo macro "Paste": for each
/// pasted `T` its resources, then the content (its name, when it has one,
/// followed by " - Copy") with its aggregated contents. Extracted contents
/// of another type are skipped but keep their place in the count.
///
/// A failed or empty extraction logs a WARNING line and changes nothing;
/// so does a translator that answers lists of different lengths. Without
/// container, translator or action manager (reached through the services)
/// the action does nothing. The translator and the services are not owned.
/// The fields stay as set.
template <class T> class PasteContentToContentListAction : public TemplateActionObject {
public:
  PasteContentToContentListAction(const QString& name, const QString& guiName,
                                  kal::kalActionManager* manager)
      : TemplateActionObject(name, guiName, manager) {}
  ~PasteContentToContentListAction() override = default;

  void executeAction() override {
    kv::asset::Container* container = mContainer.data();
    kal::kalActionManager* manager = actionManager();
    if (!container || !mTranslator || !manager) return;
    PasteContentTranslatorInterface::tContents contents;
    PasteContentTranslatorInterface::tReferencedContents referenced;
    PasteContentTranslatorInterface::tResources resources;
    if (!mTranslator->extractPasteableContents(contents, referenced, resources)) return;
    bool any = false;
    for (kv::asset::Content* content : contents) any = any || qobject_cast<T*>(content);
    if (any) {
      manager->beginCommandMacro(QStringLiteral("Paste"));
      for (std::size_t i = 0; i < contents.size(); ++i) {
        if (!qobject_cast<T*>(contents[i])) continue;
        if (auto* notable = qobject_cast<kv::asset::Notable*>(contents[i]))
          notable->setName(notable->getName() +
                           QCoreApplication::translate("PasteContentSimpleTranslator", " - Copy"));
        manager->pushCommand(new AddResourcesCommand(container, resources[i], mServices));
        // Any position past the list's end appends: saturate rather than
        // overflow for an index near the largest int.
        constexpr int cLast = std::numeric_limits<int>::max();
        const int offset = static_cast<int>(i);
        const int position = mIndex < 0 ? -1 : (mIndex > cLast - offset ? cLast : mIndex + offset);
        manager->pushCommand(new CreateDeleteCommand<T>(
            QCoreApplication::translate("", "Paste content"), true, container, mListId,
            contents[i], referenced[i], mServices, position));
      }
      manager->endCommandMacro();
    }
    PasteContentTranslatorInterface::FreeContents(contents, referenced);
  }

  ServicesInterface* mServices = nullptr;
  PasteContentTranslatorInterface* mTranslator = nullptr;
  QPointer<kv::asset::Container> mContainer;
  QByteArray mListId;
  int mIndex = -1;

private:
  kal::kalActionManager* actionManager() const {
    if (!mServices || !mServices->mCommonServices) return nullptr;
    return mServices->mCommonServices->getActionManager();
  }
};

} // namespace kv::client
