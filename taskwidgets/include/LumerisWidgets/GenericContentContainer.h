#pragma once

#include <LumerisWidgets/ContentContainerInterface.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/PasteContentTranslatorInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>

#include <QByteArray>
#include <QMenu>

#include <vector>

namespace kv::client {

/// The selection, position and context-menu logic of a list tool over the
/// ordered list of `T` it is bound to (see ContentContainerInterface). `T`
/// is the list's element type, a content with isSelected/setSelected.
///
/// Clicks follow the usual list conventions: a plain click selects one
/// entry (and deselects the only selected entry), Control toggles one
/// entry, Shift selects the range from the anchor (the last entry clicked
/// without Shift) to the clicked entry. A Shift-click without a usable
/// range (the anchor is unresolved or is the clicked entry) selects the
/// clicked entry alone. List ids that name no `T` of the container are
/// skipped everywhere. Header code, instantiated by each tool; GUI thread
/// only.
template <class T> class GenericContentContainer : public ContentContainerInterface {
public:
  explicit GenericContentContainer(ServicesInterface* services)
      : ContentContainerInterface(services) {}
  ~GenericContentContainer() override = default;

  void onContentWidgetClicked(const QByteArray& clicked, Qt::KeyboardModifiers modifiers,
                              bool deactivateOther) override {
    if (deactivateOther) {
      if (ContextInterface* context = contextInterface()) {
        const QByteArray& active = context->getActiveObjectGroupId();
        if (!active.isNull() && active != clicked) context->setActiveObjectGroup(QByteArray());
      }
    }
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (orderedList()) {
      select(resolvedEntries(), clicked, shift, modifiers.testFlag(Qt::ControlModifier));
      onContentClicked();
    }
    if (!shift) mAnchor = clicked;
  }

  void onContentWidgetDblClicked(const QByteArray&) override { activeContent(mAnchor); }

  void onContentWidgetShowContextMenu(const QByteArray& id, Qt::KeyboardModifiers modifiers,
                                      QMenu& menu, PasteContentTranslatorInterface* translator,
                                      bool showDisabled, bool insertBefore, tMimeDataFiller filler,
                                      void* fillerData) override {
    kv::asset::Container* container = editTaskContainer();
    if (!container) return;
    if (!id.isEmpty() && !isSelected(id)) onContentWidgetClicked(id, modifiers, true);
    kal::kalActionManager* manager = actionManager();
    if (!manager) return;
    const auto shown = [showDisabled](const QAction* action) {
      return showDisabled || action->isEnabled();
    };

    if (!id.isEmpty()) {
      if (auto* copy = qobject_cast<CopyContentAction*>(manager->getActionByName("CopyContentAction"))) {
        copy->setContentsToCopy(container, getSelectedIds(), filler, fillerData);
        if (shown(copy)) menu.addAction(copy);
      }
    }

    auto* paste = firstAction<PasteContentToContentListAction<T>>(*manager);
    if (paste && translator) {
      paste->mTranslator = translator;
      paste->mContainer = container;
      paste->mListId = getOrderedListModelId();
      paste->mIndex = pastePosition(id, insertBefore);
      paste->setEnabled(translator->couldExtractContentFromClipboard());
      if (shown(paste)) menu.addAction(paste);
    }

    if (!id.isEmpty()) {
      if (auto* remove = firstAction<RemoveAction<T>>(*manager)) {
        remove->mContainer = container;
        remove->mListId = getOrderedListModelId();
        remove->mContentIds = getSelectedIds();
        if (shown(remove)) {
          menu.addSeparator();
          menu.addAction(remove);
        }
      }
    }
  }

  std::vector<QByteArray> getSelectedIds() const override {
    std::vector<QByteArray> ids;
    for (const T* entry : resolvedEntries())
      if (entry->isSelected()) ids.push_back(entry->getContentId());
    return ids;
  }

  int getOrder(const QByteArray& id) const override {
    const OrderedListModel<T>* list = orderedList();
    if (!list) return -1;
    const unsigned int order = list->getOrder(id);
    return order == OrderedListModel<T>::cNotFound ? -1 : static_cast<int>(order);
  }

protected:
  /// The id given to the last click made without Shift.
  const QByteArray& getClickAnchor() const { return mAnchor; }

private:
  ContextInterface* contextInterface() const {
    ServicesInterface* services = getServices();
    return services ? services->mContext : nullptr;
  }

  kal::kalActionManager* actionManager() const {
    ServicesInterface* services = getServices();
    if (!services || !services->mCommonServices) return nullptr;
    return services->mCommonServices->getActionManager();
  }

  /// The first registered action, in the registry's name order, of that
  /// class.
  template <class tAction> static tAction* firstAction(const kal::kalActionManager& manager) {
    for (kal::kalAction* action : manager.actions())
      if (auto* typed = dynamic_cast<tAction*>(action)) return typed;
    return nullptr;
  }

  OrderedListModel<T>* orderedList() const {
    return impl::FindOrderedList<T>(editTaskContainer(), getOrderedListModelId());
  }

  /// The list's entries that name a `T` of the container, in list order;
  /// empty when the list does not resolve.
  std::vector<T*> resolvedEntries() const {
    std::vector<T*> entries;
    const OrderedListModel<T>* list = orderedList();
    if (!list) return entries;
    const kv::asset::Container* container = getTaskContainer();
    entries.reserve(list->getContentList().size());
    for (const QByteArray& id : list->getContentList())
      if (T* entry = container->template getContent<T>(id)) entries.push_back(entry);
    return entries;
  }

  /// -1 (append) when the list does not resolve or does not hold the id;
  /// for the empty area the start or the end; for an entry its position or
  /// the next one.
  int pastePosition(const QByteArray& id, bool insertBefore) const {
    const OrderedListModel<T>* list = orderedList();
    if (!list) return -1;
    if (id.isNull())
      return insertBefore ? 0 : static_cast<int>(list->getContentList().size());
    const unsigned int order = list->getOrder(id);
    if (order == OrderedListModel<T>::cNotFound) return -1;
    return static_cast<int>(order) + (insertBefore ? 0 : 1);
  }

  void select(const std::vector<T*>& entries, const QByteArray& clicked, bool shift,
              bool control) {
    const bool nullClicked = clicked.isNull();
    const T* anchor = nullptr;
    bool clickedListed = false;
    int selectedCount = 0;
    for (const T* entry : entries) {
      const QByteArray id = entry->getContentId();
      if (!mAnchor.isNull() && id == mAnchor) anchor = entry;
      clickedListed = clickedListed || (!nullClicked && id == clicked);
      if (entry->isSelected()) ++selectedCount;
    }
    // A range needs two distinct listed ends; without them the flag would
    // open at one end and never close.
    const bool range = shift && !nullClicked && anchor && clickedListed &&
                       anchor->getContentId() != clicked;
    bool inRange = false;
    for (T* entry : entries) {
      const bool selected = entry->isSelected();
      const bool isClicked = !nullClicked && entry->getContentId() == clicked;
      const bool isAnchor = anchor && entry == anchor;
      bool ranged = false;
      if (range) {
        if (isAnchor || isClicked) inRange = !inRange;
        ranged = inRange || isAnchor;
      } else if (shift) {
        ranged = nullClicked ? isAnchor : isClicked;
      }
      const bool clickedKept = isClicked && (!selected || selectedCount >= 2);
      const bool controlKept = selected && control && !isClicked;
      const bool emptyClickKept = (shift || control) && nullClicked && selected;
      entry->setSelected(ranged || clickedKept || controlKept || emptyClickKept);
    }
  }

  QByteArray mAnchor;
};

} // namespace kv::client
