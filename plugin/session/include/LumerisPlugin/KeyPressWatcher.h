#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// Follows the Tab key across the whole application (an event filter on
/// the Qt application), so that pick gestures can ask whether it is held.
/// Auto-repeated presses and keys typed into line edits do not count; the
/// state drops when the application loses the focus, since the release is
/// then never seen. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT KeyPressWatcher : public QObject {
  Q_OBJECT

public:
  explicit KeyPressWatcher(kal::qzDMIApplication* application);
  ~KeyPressWatcher() override;

  bool isTabPressed() const { return mTabPressed; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool mTabPressed = false;
};

} // namespace kv::client
