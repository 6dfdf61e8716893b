#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QMenu>
#include <QString>

namespace kal {

/// A named menu, registered by standard name (kalActionManager::addMenu).
/// GUI thread.
class KALKERNEL_EXPORT kalMenu : public QMenu {
  Q_OBJECT
public:
  /// Titled guiName, without parent.
  kalMenu(const QString& standardName, const QString& guiName);
  ~kalMenu() override;

  const QString& getMenuStdName() const { return mStdName; }
  QString getMenuGuiName() const { return title(); }

private:
  const QString mStdName;
};

} // namespace kal
