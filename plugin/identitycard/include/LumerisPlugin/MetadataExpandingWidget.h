#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataWidgetBase.h>

#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>

namespace Ui {
class MetadataExpandingWidget;
}

namespace kv::client {

class MetadataLumerisWidget;
struct ServicesInterface;

/// The row of an entry that has child entries: the entry's name (a link
/// when the entry has one), an arrow and, while collapsed, a grey summary.
/// A click anywhere on the row toggles it and tells the metadata list,
/// which shows or hides the rows of the children. The entry's value is
/// kept for the row menu, never shown. Links open in the system's browser
/// for http, https, ftp, mailto and file only.
///
/// Owns its form. The list it tells is borrowed between `setData` and
/// `reset`, as is the connection to the id-card manager's level changes;
/// filling the row never tells the list anything. GUI thread only;
/// `expandingChanged` reaches the list directly.
class LUMERISPLUGIN_EXPORT MetadataExpandingWidget : public MetadataWidgetBase {
  Q_OBJECT

public:
  explicit MetadataExpandingWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~MetadataExpandingWidget() override;

  /// The widget builder's creator: a new parentless row that looks
  /// collapsed; the user data is the application, the services are not
  /// used.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  /// Fills the row from a group row of the list: the row index, the
  /// attribute key, the link, the display name, the value, the highlight
  /// level, the depth, whether the group is open, and the list (whose rows
  /// give the card's level, and which hears the row's toggles until the
  /// next `setData` or `reset`; may be null).
  void setData(std::size_t id, const QString& key, const QString& url, const QString& name,
               const QVariant& value, int highlightLevel, int depth, bool expanded,
               MetadataLumerisWidget* list);
  void reset() override;
  int getIndentation() const override;

signals:
  void expandingChanged(std::size_t pId, bool pIsExpanded);

public slots:
  void on_expandButton_toggled(bool pChecked);
  void onSelectedTreeLevelChanged(int pTreeLevelIndex);

private slots:
  void onLinkActivated(const QString& link);

private:
  /// Arrow and summary of the state; nothing told to anyone.
  void showState(bool expanded);
  /// Drops the links to the list and the manager.
  void disconnectNeighbours();

  std::unique_ptr<Ui::MetadataExpandingWidget> mUi;
  MetadataLumerisWidget* mList = nullptr;
  QMetaObject::Connection mListConnection;
  QMetaObject::Connection mLevelConnection;
};

} // namespace kv::client
