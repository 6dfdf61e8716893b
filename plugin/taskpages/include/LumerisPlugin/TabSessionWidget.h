#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>

#include <QPointer>
#include <QTabWidget>

namespace kv::client {

class ContextInterface;

/// The task tabs of the main window; they follow the context's active task
/// (the pages of the tasks come with the task panels). Owned by the main window
/// (Qt parent); the session and the context are the plug-in's and are not
/// owned. GUI thread.
class LUMERISPLUGIN_EXPORT TabSessionWidget : public QTabWidget {
  Q_OBJECT

public:
  explicit TabSessionWidget(QWidget* parent = nullptr);
  ~TabSessionWidget() override;

  /// Follows the context's active task; a later call replaces the earlier
  /// session and context. Either may be null.
  void connectSession(QObject* session, ContextInterface* context);
  QObject* getSession() const { return mSession; }
  ContextInterface* getContext() const;
  /// The task the context made active last; empty before.
  const kv::asset::tContainerId& getActiveTaskId() const { return mActiveTaskId; }

protected slots:
  void onActiveTaskChanged(const kv::asset::tContainerId& containerId);

private:
  QPointer<QObject> mSession;
  QPointer<ContextInterface> mContext;
  kv::asset::tContainerId mActiveTaskId;
};

} // namespace kv::client
