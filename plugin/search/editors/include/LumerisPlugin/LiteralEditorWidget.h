#pragma once

#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace kal {
class SearchLineEdit;
}

namespace kv::client {

struct LiteralEditorForm;

/// The pop-up editor of a literal filter (type 1), whose data is one query
/// written with the attributes' database names. The user reads and types
/// it with their display names, helped by the search completer. Each
/// finished edit that changes the query is applied at once as one undoable
/// "Update filter" step, but never while the completer's list is open (its
/// Return only takes the completion); cancel puts back, as one more step,
/// the query and inverted flag seen at opening; valid only closes (the
/// field's edit is applied first, as it loses the focus). A query that
/// cannot be parsed is shown and stored as typed.
///
/// The form is owned; the completer is the common services'. The filter is
/// looked up by id on each use; once opened for a filter, every change of
/// its data refreshes the field. A change of the active object group or
/// task hides the editor. GUI thread only.
class LUMERISPLUGIN_EXPORT LiteralEditorWidget : public CommonEditorWidget {
  Q_OBJECT

public:
  explicit LiteralEditorWidget(FilterEditorEnvironment environment, QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
  ~LiteralEditorWidget() override;

  /// The editor keeps no layer mode.
  void setLayerMode(int layerMode) override;

  kal::SearchLineEdit* getLineEdit() const;

public slots:
  void on_cancelButton_clicked();
  void on_lineEdit_editingFinished();
  void updateLiteralEditor();

protected:
  void initializeEditor() override;

private:
  /// The edited filter when it is a literal filter; null otherwise.
  LUMERISPLUGIN_NO_EXPORT Filter* literalFilter() const;
  /// The query with its keys as database names (`toDatabaseNames`) or as
  /// display names; unchanged when it cannot be parsed.
  LUMERISPLUGIN_NO_EXPORT QString translated(const QString& query, bool toDatabaseNames) const;
  LUMERISPLUGIN_NO_EXPORT void commitFilterData(const QVariant& data, bool inverted);

  std::unique_ptr<LiteralEditorForm> mForm;
  /// The edited filter's data changes.
  QMetaObject::Connection mDataWatch;
};

} // namespace kv::client
