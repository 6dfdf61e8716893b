#pragma once

#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/LegendModel.h>

#include <QByteArray>
#include <QColor>
#include <QFont>

#include <memory>

namespace kv::asset {
class Container;
}

namespace kv::client {

namespace impl {
struct LegendToolForm;
}
struct ServicesInterface;

/// Edits how a legend of the active task is displayed: which of its items
/// (title, comments, colours) show, and for the title and the colours the
/// font family and size, the text and background colours and the anchor.
/// One item is shown at a time; every user edit is written straight into
/// the legend, which is looked up again on each use and never kept. A
/// refresh only shows the legend: it writes nothing back. The wheel never
/// changes the item, font or size boxes. The services bundle is not owned.
/// GUI thread only.
class LUMERISWIDGETS_EXPORT LegendTool : public GenericTools {
  Q_OBJECT
public:
  LegendTool(ServicesInterface* services, const QString& internalName, const QString& name,
             QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~LegendTool() override;

  QWidget* getHeader() override;
  QWidget* getContent() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  /// Binds the tool to the legend of that id in the context's active task.
  void onActiveLegendIdChanged(const kv::asset::tContentId& pContentId);

protected:
  /// Null without session, task container or a legend of that id.
  LegendModel* editLegendModel();
  kv::asset::Container* editTaskContainer();
  void setAnchors(LegendModel::LegendAnchor anchor);
  /// Runs the colour dialog without opacity; the initial colour when
  /// cancelled. Tests replace it to answer without a dialog.
  virtual QColor chooseColor(const QColor& initial);

protected slots:
  void onConfigurationChanged();
  void onParametersChanged();
  void on_itemCombobox_currentIndexChanged(int pIndex);
  void on_displayCheckBox_stateChanged(int pState);
  void on_fontComboBox_currentFontChanged(const QFont& font);
  void on_fontSizeSpin_valueChanged(int pValue);
  void on_textColorButton_clicked();
  void on_backgroundButton_clicked();
  void on_bottomAnchorButton_clicked();
  void on_bottomLeftAnchorButton_clicked();
  void on_bottomRightAnchorButton_clicked();
  void on_leftAnchorButton_clicked();
  void on_rightAnchorButton_clicked();
  void on_topLeftAnchorButton_clicked();
  void on_topAnchorButton_clicked();
  void on_topRightAnchorButton_clicked();

private:
  LegendModel::LegendConfiguration currentItem() const;
  void refresh();
  /// Copies the current item's parameters, lets `change` edit the copy and
  /// writes it back; nothing without legend.
  template <class Change> void editParameters(Change change);
  void editColor(QColor LegendModel::Parameters::*field);

  std::unique_ptr<impl::LegendToolForm> mUi;
  ServicesInterface* mServices;
  QByteArray mTaskContainerId;
  QByteArray mLegendId;
};

} // namespace kv::client
