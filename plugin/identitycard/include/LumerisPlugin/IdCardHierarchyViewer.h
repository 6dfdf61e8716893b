#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qzResizableWidget.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QGraphicsScene;
class QGraphicsView;
class QPushButton;

namespace Ui {
class IdCardHierarchyViewer;
}
namespace qz {
class qzMovableObject;
}

namespace kv::client {

class IdCardManager;
class tIdCardHierarchyGraph;

/// The frameless tool window "Hierarchy viewer" that draws every branch of
/// the selected instance as one graph, follows the manager's selected
/// branch and level, hands clicks on its items back to the manager and
/// writes the graph to a DGML or GraphML file.
///
/// Owned by the identity-card manager, which outlives it (a viewer without
/// manager shows graphs and ignores selections and clicks). Owns its form,
/// scene, graph and a copy of the branches the graph points into. GUI
/// thread only.
class LUMERISPLUGIN_EXPORT IdCardHierarchyViewer : public qz::qzResizableWidget {
  Q_OBJECT

public:
  /// Asks for the file to export to; an empty answer cancels.
  using tPathChooser =
      std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

  IdCardHierarchyViewer(IdCardManager* manager, QWidget* parent,
                        Qt::WindowFlags flags = Qt::WindowFlags());
  ~IdCardHierarchyViewer() override;

  /// Rebuilds scene and graph from a copy of `branches`, restyles for the
  /// manager's selection and scrolls to the selected node. The export
  /// button shows while the graph has items.
  void setBranches(const std::vector<tIdCardBranch>& branches);
  const std::vector<tIdCardBranch>& getBranches() const { return mBranches; }
  /// Takes the manager's selected branch and level; restyles when they
  /// changed.
  void updateSelection();
  unsigned getShownBranch() const;
  int getShownLevel() const;

  IdCardManager* getManager() const { return mManager; }
  QGraphicsScene* getScene() const { return mScene.get(); }
  QGraphicsView* getView() const;
  QPushButton* getExportButton() const;
  const tIdCardHierarchyGraph& getGraph() const { return *mGraph; }
  tIdCardHierarchyGraph& editGraph() { return *mGraph; }
  /// Test seam: the save-file dialog by default.
  void setPathChooser(tPathChooser chooser);

private slots:
  void on_closeButton_clicked();
  void on_quitButton_clicked();
  void on_exportButton_clicked();

private:
  std::unique_ptr<Ui::IdCardHierarchyViewer> mUi;
  qz::qzMovableObject* mMovableObject;
  IdCardManager* mManager;
  std::unique_ptr<QGraphicsScene> mScene;
  std::vector<tIdCardBranch> mBranches;
  std::unique_ptr<tIdCardHierarchyGraph> mGraph;
  tPathChooser mPathChooser;
};

} // namespace kv::client
