#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QIcon>
#include <QString>
#include <QWidget>

namespace kv::client {

/// Base of every tool panel: an internal name (the key under which tools
/// containers find it), a display name, an icon, an active flag, and two
/// inner widgets, a header and a content, that the quick-editor pop-up
/// borrows while it shows the tool (the in-pop-up flag tells the tool).
/// The header and content belong to the tool. GUI thread only.
class LUMERISWIDGETS_EXPORT GenericTools : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY activationChanged DESIGNABLE true
                 SCRIPTABLE true STORED true)
public:
  GenericTools(const QString& internalName, const QString& name, const QIcon& icon,
               QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~GenericTools() override;

  const QString& getInternalName() const { return mInternalName; }
  const QString& getName() const { return mName; }
  const QIcon& getIcon() const { return mIcon; }
  void setIcon(const QIcon& icon) { mIcon = icon; }
  bool isActive() const { return mActive; }
  /// Emits activationChanged() when the value changes.
  void setActive(bool active);
  bool isInPopupToolContainer() const { return mInPopup; }

  virtual QWidget* getHeader() = 0;
  virtual QWidget* getContent() = 0;
  /// A tool that adapts its layout to the pop-up overrides this and calls
  /// the base.
  virtual void setIsInPopupToolContainer(bool inPopup);

signals:
  void activationChanged();

private:
  QString mInternalName;
  QString mName;
  QIcon mIcon;
  bool mActive = false;
  bool mInPopup = false;
};

} // namespace kv::client
