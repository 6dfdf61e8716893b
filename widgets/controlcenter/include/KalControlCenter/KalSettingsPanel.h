#pragma once

#include <KalControlCenter/KalControlCenterExport.h>

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QSettings;

namespace kal {

class kalAction;
class qzDMIApplication;

/// The base of every page of the settings dialog: a name, a category and a
/// checkable, auto-exclusive button (owned by the page) that the dialog uses
/// as the page's selector, and the six operations through which the dialog
/// drives every page. Each page also declares the signal `stateChanged()`,
/// emitted when the user changes one of its values and by resetToDefaults.
/// The page edits keys of the settings object it is given, which outlives
/// it; the application is not owned. GUI thread.
class KALCONTROLCENTER_EXPORT KalSettingsPanel : public QWidget {
  Q_OBJECT
public:
  enum PanelCategory : int {
    PanelCategoryNone = 0,
    PanelCategoryMain = 1,
    PanelCategoryAdvanced = 2,
    PanelCategoryOther = 3,
  };

  KalSettingsPanel(qzDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::WindowFlags());
  ~KalSettingsPanel() override;

  /// Shows the stored settings; the widgets' change signals stay blocked.
  virtual void initializePanelWidgets() = 0;
  /// The values shown differ from the stored settings.
  virtual bool hasModifications() = 0;
  /// When modified: writes the values shown, has the running application
  /// take them, and answers true when they take effect only after a
  /// restart. Otherwise writes nothing and answers false.
  virtual bool applySettings() = 0;
  /// The values shown differ from the declared defaults.
  virtual bool hasNonDefaultValues() = 0;
  /// When not at the defaults: shows them (writes nothing) and emits
  /// `stateChanged()`.
  virtual void resetToDefaults() = 0;
  /// When modified: shows the stored settings again and answers true.
  virtual bool cancelModifications() = 0;

  /// Hooks for derived pages; nothing here.
  virtual void refreshWidgetContent() {}
  virtual void registerCCAction(kalAction*) {}
  virtual void unregisterCCActionByName(const QString&) {}

  /// Also the selector button's text.
  void setPanelName(const QString& name);
  const QString& getPanelName() const { return mName; }
  void setPanelCategory(PanelCategory category) { mCategory = category; }
  PanelCategory getPanelCategory() const { return mCategory; }
  /// Null once a new parent of the button has deleted it.
  QPushButton* getActionWidget() const { return mActionWidget; }
  qzDMIApplication* getApplication() const { return mApplication; }
  QSettings& getSettings() const { return mSettings; }

private:
  qzDMIApplication* mApplication;
  QSettings& mSettings;
  QString mName;
  PanelCategory mCategory = PanelCategoryOther;
  /// The dialog may move the button into a widget of its own that dies
  /// first; then the page has nothing left to delete.
  QPointer<QPushButton> mActionWidget;
};

} // namespace kal
