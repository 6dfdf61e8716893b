/*
 * Builds a settings page with its own checkable selector button and keeps the button's text equal
 * to the page name.
 */
#include <KalControlCenter/KalSettingsPanel.h>

#include <QPushButton>

namespace kal {

KalSettingsPanel::KalSettingsPanel(qzDMIApplication* application, QSettings& settings, QWidget* parent,
                                   Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application), mSettings(settings), mActionWidget(new QPushButton(this)) {
  mActionWidget->setCheckable(true);
  mActionWidget->setAutoExclusive(true);
}

KalSettingsPanel::~KalSettingsPanel() {
  delete mActionWidget;
  mActionWidget = nullptr;
}

void KalSettingsPanel::setPanelName(const QString& name) {
  mName = name;
  // The button may have died with another parent; the name is still stored.
  if (mActionWidget) mActionWidget->setText(name);
}

} // namespace kal
