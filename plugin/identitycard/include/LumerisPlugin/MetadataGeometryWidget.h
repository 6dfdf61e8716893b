#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataIdWidget.h>

#include <LiveGenCore/ofUnit.h>

#include <QString>

#include <memory>

class QAction;
class QLabel;
class QMenu;

namespace Ui {
class MetadataGeometryWidget;
}
namespace kal {
class qzDMIApplication;
}

namespace kv::client {

struct ServicesInterface;
struct tIdCardRow;

/// The row of one geometric value of a leaf part: its box centre, its box
/// size, its world transformation (three coordinates each) or its object
/// diagonal (one length), in millimetres, with a menu that copies the
/// selected text or the value (JSON for box and transformation) and adds
/// or removes the geometric information as a favourite field.
///
/// Owns its form. The row record and the application are not owned; the
/// record belongs to the metadata list and is borrowed between `setData`
/// and `reset` (the list gives every row back before it rebuilds its
/// records). GUI thread only; the menu runs a nested event loop.
class LUMERISPLUGIN_EXPORT MetadataGeometryWidget : public MetadataIdWidget {
  Q_OBJECT

public:
  explicit MetadataGeometryWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~MetadataGeometryWidget() override;

  /// The widget builder's creator: a new parentless row without record;
  /// the user data is the application, the services are not used.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  /// The favourite key that stands for all the geometric information.
  static QString favouriteKey();

  /// Resets the row, then shows the geometry row record (kinds 1 to 4 of
  /// its `mGeometryKind`; any other kind shows no value).
  void setData(const tIdCardRow& row);
  void reset() override;
  const tIdCardRow* getItem() const { return mItem; }

  /// Shows a length given in `unit` as " N mm", N the millimetres cut
  /// toward zero, with " M mm" as tool tip, M in six significant digits.
  /// The cut is made in double: a length that is not a number, or beyond
  /// what an int holds, is printed as such. A new text drops the label's
  /// selection.
  static void setLengthText(float length, ofUnit::Unit unit, QLabel* label);

  /// The row's menu and the text that its copy action puts on the
  /// clipboard; no menu without a record.
  struct RowMenu {
    std::unique_ptr<QMenu> menu;
    QString copyActionText;
    QString copyText;
  };
  /// The menu over the shown value: the copy action (the selected text of
  /// a value label, else the value itself) when there is something to
  /// copy, then the favourite action.
  RowMenu buildContextMenu() const;
  /// Applies the chosen action of that menu; nothing for null.
  void applyMenuChoice(const RowMenu& menu, QAction* chosen) const;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  /// The value of the record as the copy action puts it on the clipboard;
  /// empty when it has none (a transformation that fails the checks).
  QString valueCopy(QString& actionText) const;

  kal::qzDMIApplication* mApplication = nullptr;
  const tIdCardRow* mItem = nullptr;
  std::unique_ptr<Ui::MetadataGeometryWidget> mUi;
};

} // namespace kv::client
