#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class Splashscreen;
}

namespace kv {

class ConnectionHandler;
class HorizontalLoaderWidget;
class HubController;

/// The frameless page shown while the viewer starts (state 4): the logo, a
/// message line and the loader bar. It carries the hub's theme as its own
/// style sheet. Showing and hiding it is the main window's work; the page
/// only follows the states for its message and its 250 ms progress timer,
/// which runs in state 4 only (a viewer that dies while starting leaves
/// state 4 for 12, never reaching 5). GUI thread
/// only; the handler and the controller are not owned and outlive it.
class LUMERISHUBTRAY_EXPORT Splashscreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int kProgressIntervalMs = 250;

  Splashscreen(ConnectionHandler* handler, HubController* controller, QWidget* parent = nullptr);
  ~Splashscreen() override;

  /// The application's theme (":/css/css/lumeris.css") with the rule that
  /// makes progress chunks opaque white; empty when the theme resource is
  /// not linked in.
  static QString ThemeStyleSheet();

  HorizontalLoaderWidget* loader() const { return mLoader; }
  bool isProgressTimerActive() const;

public Q_SLOTS:
  /// No action concerns the page.
  void onActionCalled(const QString& actionName);
  void onStateChanged(int oldState, int newState);
  /// Every 250 ms from state 4: the busy bar stays indeterminate.
  void onProgressChanged();

private:
  std::unique_ptr<Ui::Splashscreen> mUi;
  QTimer* mProgressTimer;
  HorizontalLoaderWidget* mLoader;
};

} // namespace kv
