#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QPointer>
#include <QString>

namespace kal {
class kalActionManager;
}

namespace kv::client {

class ContextInterface;

/// The session view: the task manager page drawn over the 3D area, in its
/// "session" state (the tasks of the user's session) or its "cloud" state
/// (the project's shared tasks). It listens to the cloud actions' answers.
/// Owned by the declarative manager; the session, the context and the
/// actions are the plug-in's and are not owned. GUI thread.
class LUMERISPLUGIN_EXPORT SessionWidget : public QObject {
  Q_OBJECT

public:
  explicit SessionWidget(QObject* parent = nullptr);
  ~SessionWidget() override;

  /// Connects the answers of the actions "CloudSearchAction",
  /// "CloudGetAction" and "AggregationAction" of the manager; an action that
  /// is not registered is skipped. Returns how many actions were connected.
  int connectCloudActions(kal::kalActionManager* actions);
  /// The session is the plug-in's session object; both may be null.
  void setSession(QObject* session, ContextInterface* context);
  QObject* getSession() const { return mSession; }
  ContextInterface* getContext() const;

  /// Shows or hides the page, in the "cloud" state when `cloud`, else in the
  /// "session" state.
  void setVisible(bool visible, bool cloud);
  bool isVisible() const { return mVisible; }
  const QString& getViewState() const { return mViewState; }
  /// Asks for the cloud list once the page shows it.
  bool isCloudRequested() const { return mCloudRequested; }
  /// The last error a cloud action reported; empty after a success.
  const QString& getLastCloudError() const { return mLastCloudError; }

public slots:
  void onDisplayCloud();

protected slots:
  void onCloudSearchFailed(const QString& error);
  void onCloudGetFailed(const QString& error);
  void onCloudAnswered();

private:
  QPointer<QObject> mSession;
  QPointer<ContextInterface> mContext;
  QString mViewState = QStringLiteral("session");
  QString mLastCloudError;
  bool mVisible = false;
  bool mCloudRequested = false;
};

} // namespace kv::client
