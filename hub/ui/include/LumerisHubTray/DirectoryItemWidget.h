#pragma once

#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

namespace Ui {
class DirectoryItemWidget;
}

namespace kv {

class ConnectionHandler;

/// One tile of the login page's row: the entry's icon above its name and
/// address. A left click emits `clicked`; on the local entry only once the
/// local VAZ manager extension is installed and current, else a message box
/// says what to do. In delete mode a registered tile shows a delete badge
/// and the local tile is disabled (a dark disc over its icon). GUI thread
/// only; the login page owns it, the handler is not owned.
class LUMERISHUBTRAY_EXPORT DirectoryItemWidget : public QWidget {
  Q_OBJECT
public:
  DirectoryItemWidget(ConnectionHandler* handler, QWidget* parent);
  ~DirectoryItemWidget() override;

  /// The texts shown when the extension is missing or out of date.
  static QString MissingExtensionMessage();
  static QString OutdatedExtensionMessage();

  void setDirectoryItem(const DirectoryItem& item);
  const DirectoryItem& directoryItem() const { return mItem; }
  void setDeleteMode(bool on);
  bool isInDeleteMode() const { return mDeleteMode; }

Q_SIGNALS:
  void clicked(DirectoryItemWidget* widget);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setPicture(const QPixmap& pixmap);
  void paintPicture();

  std::unique_ptr<Ui::DirectoryItemWidget> mUi;
  ConnectionHandler* mHandler;
  DirectoryItem mItem;
  bool mDeleteMode = false;
};

} // namespace kv
