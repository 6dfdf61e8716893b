#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>

class QWidget;

namespace kv::client {

class ContextInterface;
class OverlayWidget;
class SessionWidget;

/// The declarative layers of the main window over its 3D view: the overlay
/// and the session view. Owns both; owned by the main window. GUI thread.
class LUMERISPLUGIN_EXPORT DeclarativeManager : public QObject {
  Q_OBJECT

public:
  /// `view` is the 3D view the layers cover; not owned.
  DeclarativeManager(QWidget* view, QObject* parent);
  ~DeclarativeManager() override;

  OverlayWidget* getOverlayWidget() const { return mOverlayWidget; }
  SessionWidget* getSessionWidget() const { return mSessionWidget; }
  /// Gives the session view the plug-in's session and context.
  void connectSession(QObject* session, ContextInterface* context);

private:
  OverlayWidget* mOverlayWidget;
  SessionWidget* mSessionWidget;
};

} // namespace kv::client
