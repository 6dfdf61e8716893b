#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataIdWidget.h>

#include <LumerisPlugin/LiteralMenuActionHelper.h>

#include <QMenu>
#include <QString>
#include <QVariant>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

struct IdCardRowNeighbours;

/// The base of the rows that show one metadata entry: its key, display
/// name, value and link, the highlight marker of its level and the row's
/// context menu (filter actions, favourite field, copies).
///
/// The application is not owned and may be null (no menu neighbours, no
/// diagnostic mode). GUI thread only; the menu runs a nested event loop.
class LUMERISPLUGIN_EXPORT MetadataWidgetBase : public MetadataIdWidget {
  Q_OBJECT

public:
  MetadataWidgetBase(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetadataWidgetBase() override;

  void reset() override;
  /// The x offset at which the row's content starts: the marker's origin.
  virtual int getIndentation() const = 0;

  /// The row's menu and the filter helper whose actions it holds; the
  /// helper must live until the choice is applied. The entry's key and raw
  /// value are kept with it: while the menu is open the list may give the
  /// row another entry, and the choice is about the menu's.
  struct RowMenu {
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<LiteralMenuActionHelper> helper;
    QString key;
    QVariant value;
  };
  /// The menu over the row's entry: filter actions when the dictionary
  /// knows the key, the favourite action, "Copy", "Copy Id-card content"
  /// and, in diagnostic mode, "Copy full hierarchy json".
  RowMenu buildContextMenu();
  /// Applies the chosen action of that menu to the menu's entry; nothing
  /// for null.
  void applyMenuChoice(RowMenu& menu, QAction* chosen);

  /// The texts of the menu's own actions, translated.
  static QString addFavouriteText();
  static QString removeFavouriteText();
  static QString copyText();
  static QString copyIdCardText();
  static QString copyHierarchyText();

protected:
  /// Paints the marker of `mHighlightLevel` (1 to 5; none for any other
  /// level) as a 4 x 4 square 3 pixels right of the indentation.
  void paintEvent(QPaintEvent* event) override;
  /// Builds and runs the row's menu at the cursor, then applies the choice,
  /// unless the row was deleted while the menu was open.
  void contextMenuEvent(QContextMenuEvent* event) override;

  /// In diagnostic mode the attribute's nested path, "/" and its type name
  /// as the neighbours' dictionary describes the key; empty otherwise.
  QString diagnosticToolTip(const IdCardRowNeighbours& neighbours, const QString& key) const;

  kal::qzDMIApplication* mApplication = nullptr;
  QString mUrl;
  QString mKey;
  QString mLabel;
  QVariant mValue;
  /// 0 (no marker) to 5 once filled; 6, outside the colours, until then.
  int mHighlightLevel = 6;
  bool mIsDiagMode = false;
};

} // namespace kv::client
