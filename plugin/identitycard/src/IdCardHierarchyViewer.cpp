/*
 * Shows the branches of an identity card as a graph in a frameless tool window and offers to
 * export it. setBranches takes a copy of the branches, has the graph built from that copy and fits
 * the scene to the result. The selection itself belongs to the manager: updateSelection reads it
 * from there and hands it to the graph. The scene, the graph and the copied cards refer to one
 * another, which fixes the order in which they are cleared and destroyed.
 */
#include <LumerisPlugin/IdCardHierarchyViewer.h>

#include <LumerisPlugin/IdCardHierarchyGraph.h>
#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>
#include <LumerisPlugin/IdCardManager.h>

#include "ui_IdCardHierarchyViewer.h"

#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzMovableObject.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QGraphicsScene>

namespace kv::client {

namespace {

QString AskSaveFile(QWidget* parent, const QString& caption, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

} // namespace

IdCardHierarchyViewer::IdCardHierarchyViewer(IdCardManager* manager, QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableWidget(parent, flags | Qt::Tool | Qt::FramelessWindowHint),
      mUi(std::make_unique<Ui::IdCardHierarchyViewer>()), mMovableObject(new qz::qzMovableObject(this)),
      mManager(manager), mScene(std::make_unique<QGraphicsScene>()),
      mGraph(std::make_unique<tIdCardHierarchyGraph>(this)), mPathChooser(&AskSaveFile) {
  mUi->setupUi(getCentralWidget());
  // The form's buttons live under the central widget: bind their slots to
  // this window.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setProperty("class", QStringLiteral("defaultBack"));
  mMovableObject->setAnchorObject(mUi->headerFrame, this);
  mMovableObject->setExpandOnDlbClick(false);
  mUi->graphicsView->setScene(mScene.get());
  mScene->setBackgroundBrush(QBrush(QColor(0x30, 0x30, 0x30)));
  // Qt 5 deprecates the high-quality hint: plain antialiasing is that one.
  mUi->graphicsView->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  mUi->exportButton->setVisible(false);
}

// The graph goes while the items its nodes point to still exist, and the view lets go of the scene
// before the scene is destroyed.
IdCardHierarchyViewer::~IdCardHierarchyViewer() {
  mGraph.reset();
  mUi->graphicsView->setScene(nullptr);
  mScene.reset();
  mUi.reset();
}

QGraphicsView* IdCardHierarchyViewer::getView() const { return mUi->graphicsView; }

QPushButton* IdCardHierarchyViewer::getExportButton() const { return mUi->exportButton; }

// Replaces the file dialog that the export slot opens; an empty path from the chooser means that
// the user gave up.
void IdCardHierarchyViewer::setPathChooser(tPathChooser chooser) { mPathChooser = std::move(chooser); }

unsigned IdCardHierarchyViewer::getShownBranch() const {
  return static_cast<unsigned>(mGraph->getSelectedBranch());
}

int IdCardHierarchyViewer::getShownLevel() const { return mGraph->getSelectedLevel(); }

void IdCardHierarchyViewer::setBranches(const std::vector<tIdCardBranch>& branches) {
  // Items and nodes point into the cards: both go before the copy does.
  mScene->clear();
  mGraph->clear();
  mBranches = branches;
  mGraph->build(mBranches);
  updateSelection();
  // A scene rectangle set by hand stays until it is set again, so it has to be fitted anew for
  // each graph, after the items are in place.
  mScene->setSceneRect(mScene->itemsBoundingRect());
  // Exporting is offered for a graph that shows something.
  mUi->exportButton->setVisible(!mScene->items().isEmpty());
  // Scrolls just far enough to bring the selected cell into view with a margin of 64 pixels;
  // without a selected node the view stays where it is.
  if (const tIdCardHierarchyNode* selected = mGraph->getSelectedNode())
    mUi->graphicsView->ensureVisible(selected->mItem, 64, 64);
}

// Without a manager there is no selection to follow, and the graph keeps the one it has.
void IdCardHierarchyViewer::updateSelection() {
  if (!mManager) return;
  mGraph->select(static_cast<int>(mManager->getSelectedBranchIndex()), mManager->getSelectedLevel());
}

void IdCardHierarchyViewer::on_closeButton_clicked() { hide(); }

void IdCardHierarchyViewer::on_quitButton_clicked() { hide(); }

void IdCardHierarchyViewer::on_exportButton_clicked() {
  const QString path = mPathChooser(this, QCoreApplication::translate("", "Export graph"),
                                    QStringLiteral("DGML (*.dgml);;GraphML (*.graphml)"));
  // A cancelled dialog and a successful export both end quietly here; the message is for a chosen
  // path whose export failed.
  if (path.isEmpty() || mGraph->exportGraph(path)) return;
  qz::qzMessageBox::ShowMessage(QCoreApplication::translate("IdCardHierarchyViewer", "Export failed"),
                                QCoreApplication::translate("IdCardHierarchyViewer", "The export failed."),
                                QMessageBox::Ok, this, QStringLiteral("textButton"), false);
}

} // namespace kv::client
