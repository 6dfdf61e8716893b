#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/CopyContentAction.h>
#include <TaskCore/Session.h>

#include <QByteArray>
#include <QPointer>
#include <Qt>

#include <vector>

class QMenu;

namespace kv::client {

class PasteContentTranslatorInterface;
struct ServicesInterface;

/// The binding of a list tool to one ordered list of contents: a session,
/// the id of a task container in it and the id of the list content in that
/// container. Rows call the click, double-click and context-menu operations
/// with their content id; GenericContentContainer implements them over the
/// list's element type. Nothing is cached: every operation looks the
/// container and the list up again and does nothing when one is missing.
/// The session and the services are not owned; a destroyed session reads
/// as unbound. GUI thread only.
class LUMERISWIDGETS_EXPORT ContentContainerInterface {
public:
  /// Fills the clipboard data of a copy with formats of the caller's own.
  using tMimeDataFiller = CopyContentAction::tExtraDataCallback;

  explicit ContentContainerInterface(ServicesInterface* services);
  virtual ~ContentContainerInterface();
  ContentContainerInterface(const ContentContainerInterface&) = delete;
  ContentContainerInterface& operator=(const ContentContainerInterface&) = delete;

  void setTaskContainer(kv::asset::Session* session, const QByteArray& taskId);
  kv::asset::Session* getSessionContainer() const { return mSession.data(); }
  const QByteArray& getTaskId() const { return mTaskId; }
  /// The session's container with the task id; null when unbound or absent.
  const kv::asset::Container* getTaskContainer() const;
  kv::asset::Container* editTaskContainer() const;
  ServicesInterface* getServices() const { return mServices; }

  virtual void setOrderedListModelId(const QByteArray& id);
  virtual const QByteArray& getOrderedListModelId() const;

  /// Turns a click on a row (a null id: the empty part of the list) into
  /// selection changes; deactivateOther clears another active object group.
  virtual void onContentWidgetClicked(const QByteArray& id, Qt::KeyboardModifiers modifiers,
                                      bool deactivateOther) = 0;
  virtual void onContentWidgetDblClicked(const QByteArray& id) = 0;
  /// Adds copy, paste and remove entries for the row (or the empty part of
  /// the list) to the menu; the caller shows it. The translator and the
  /// filler data are not owned.
  virtual void onContentWidgetShowContextMenu(const QByteArray& id,
                                              Qt::KeyboardModifiers modifiers, QMenu& menu,
                                              PasteContentTranslatorInterface* translator,
                                              bool showDisabled, bool insertBefore,
                                              tMimeDataFiller filler, void* fillerData) = 0;
  /// The selected entries' ids, in list order.
  virtual std::vector<QByteArray> getSelectedIds() const = 0;
  /// The id's position in the list; -1 when absent or unbound.
  virtual int getOrder(const QByteArray& id) const = 0;

  bool isSelected(const QByteArray& id) const;

protected:
  /// Called at the end of every click whose list was found.
  virtual void onContentClicked();
  /// The tool's answer to a double click.
  virtual void activeContent(const QByteArray& id) = 0;

private:
  QPointer<kv::asset::Session> mSession;
  ServicesInterface* mServices;
  QByteArray mOrderedListModelId;
  QByteArray mTaskId;
};

} // namespace kv::client
