#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AttachedDocumentInfo.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class DocumentSeparatorWidget;
}

namespace kv::client {

class AttachedDocumentWidget;

/// The documents of one level in the document panel: a thin line with the
/// part's name at its right end (elided, the full name as tool tip when
/// cut), a bar on the left while the level is selected, and one
/// attached-document row per document, in order. Its property "level" is
/// the card's index in the branch (set by the panel).
///
/// Owns its form; the rows are borrowed from the widget builder's pool and
/// given back, reset, by `clearDocuments` and the destructor (deleted when
/// the pool is gone). GUI thread only.
class LUMERISPLUGIN_EXPORT DocumentSeparatorWidget : public QWidget {
  Q_OBJECT

public:
  /// Height of one document row in the group.
  static constexpr int cRowHeight = 36;

  explicit DocumentSeparatorWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~DocumentSeparatorWidget() override;

  /// Replaces the rows by one per document; the group's maximum height
  /// becomes that of its rows and its name line.
  void setDocuments(const QString& partName, const std::vector<AttachedDocumentInfo>& documents);
  /// The name line's width.
  void setWidth(int width);
  void setSelected(bool selected);
  /// Elides the part name to the name line's width.
  void updatePartName();
  void clearDocuments();

  const std::vector<AttachedDocumentWidget*>& getRows() const { return mRows; }

private:
  std::unique_ptr<Ui::DocumentSeparatorWidget> mUi;
  std::vector<AttachedDocumentWidget*> mRows;
};

} // namespace kv::client
