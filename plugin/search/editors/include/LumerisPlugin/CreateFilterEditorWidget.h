#pragma once

#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Filter.h>

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::client {

class AttributeItem;
struct CreateFilterEditorForm;

/// The pop-up menu that creates one new filter in an object group: a
/// searchable list of the build's attributes (the quick-split helpers in a
/// list of their own, first) and a row of buttons for the kinds that start
/// from no attribute (literal, box, all parts, compound, object diagonal).
/// A choice triggers one of the task library's create actions, found by
/// name in the action manager, so each creation is one undo step; then the
/// menu closes. Opened with a null filter id and, as parent id, the set
/// that receives the filter: a set below the group's root (a compound's)
/// only takes attribute-based filters, so the kind buttons are disabled.
///
/// In a layer, new filters exclude and are inverted; elsewhere they are
/// added, not inverted. A top-level pop-up: a click outside it closes it.
/// The attribute rows are owned by the menu and built once by
/// fillAttributeList; the dictionary, the actions and the selection are the
/// environment's, asked for anew at each use. GUI thread only.
class LUMERISPLUGIN_EXPORT CreateFilterEditorWidget : public CommonEditorWidget {
  Q_OBJECT

public:
  /// `flags` gain Qt::Popup.
  CreateFilterEditorWidget(FilterEditorEnvironment environment, QWidget* parent = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags());
  ~CreateFilterEditorWidget() override;

  /// Lists the dictionary's attributes, once per build: those of unknown
  /// type and hidden ones are left out; quick-split helpers go to the
  /// high-priority list, the others to the ordinary one, each in the
  /// dictionary's order.
  void fillAttributeList();

  const std::vector<AttributeItem*>& getHighPriorityItems() const { return mHighPriorityItems; }
  const std::vector<AttributeItem*>& getAttributeItems() const { return mAttributeItems; }

protected:
  /// Applies the search text and enables the kind buttons for the group's
  /// root set only.
  void initializeEditor() override;

protected slots:
  void on_searchEdit_textChanged(const QString& text);
  void on_searchButton_clicked();
  /// `kind` is the filter type to create (6 to 10).
  void onListItemClicked(AttributeItem* item, int kind);
  void on_literalButton_clicked();
  void on_boxButton_clicked();
  void on_allButton_clicked();
  void on_metablockButton_clicked();
  void on_radiusButton_clicked();

private:
  LUMERISPLUGIN_NO_EXPORT Filter::FilterOperator filterOperator() const;
  LUMERISPLUGIN_NO_EXPORT bool isInverted() const;
  /// The registered action of that name and class, when the menu has a
  /// container and an object group to create in; else null.
  template <class T> T* creator(const char* name) const;
  /// The build id the new filter's data is made for; empty without a build.
  LUMERISPLUGIN_NO_EXPORT QByteArray buildId() const;
  /// The build-source geometry-instance ids of the view's selection.
  LUMERISPLUGIN_NO_EXPORT std::vector<std::uint32_t> selectedIds() const;
  /// Clears the search text (with `clearText`) and closes the menu.
  LUMERISPLUGIN_NO_EXPORT void finish(bool clearText);

  std::unique_ptr<CreateFilterEditorForm> mForm;
  std::vector<AttributeItem*> mHighPriorityItems;
  std::vector<AttributeItem*> mAttributeItems;
};

} // namespace kv::client
