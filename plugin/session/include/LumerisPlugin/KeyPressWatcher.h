#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// Follows the Tab key across the whole application (an event filter on
/// the Qt application), so that the display can change while it is held.
/// Outside line edits and spin boxes Tab is consumed (it never moves the
/// focus there); auto-repeats and events of another count leave the state
/// as it is; the state drops when the application loses the focus, since
/// the release is then never seen. Each change asks the plug-in of the
/// application for one redraw. The application is not owned and may be
/// null. GUI thread only.
class LUMERISPLUGIN_EXPORT KeyPressWatcher : public QObject {
  Q_OBJECT

public:
  explicit KeyPressWatcher(kal::qzDMIApplication* application);
  ~KeyPressWatcher() override;

  bool isTabPressed() const { return mTabPressed; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  kal::qzDMIApplication* mApplication;
  bool mTabPressed = false;
};

} // namespace kv::client
