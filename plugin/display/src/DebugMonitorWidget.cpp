/*
 * A debug panel that draws the current camera frustum, flushes pending resource finalization and
 * lets visiblers be picked by hand. Qt connects the controls to the slots by object name. The list
 * field and both check boxes lead to applyManualVisiblers(), which parses the text again, rebuilds
 * the coloured boxes and passes the list to the occlusion manager. The two scene nodes the panel
 * adds are detached again when it is hidden, rebuilt or destroyed.
 */
#include <LumerisPlugin/DebugMonitorWidget.h>

#include "PluginLog.h"
#include "DisplayAccess.h"

#include <LumerisPlugin/EngineSearch.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/OcclusionManager.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSystem/qzStringUtils.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale.h>

namespace kv::client {

namespace {

const char* const kCaptureText = "Capture and display frustum";
const char* const kHideText = "Hide frustum";

// The twelve edges of a frustum's eight corners.
constexpr int kFrustumEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Created once and kept for the life of the process, so parsing does not depend on the user's
// locale.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

// One piece of the list, read in base 0 of the C locale; false for leftover
// characters and for values outside 0 .. INT32_MAX (a negative index names
// no visibler).
bool ReadVisibler(const std::string& piece, std::int32_t& value) {
  if (piece.empty()) return false;
  // strtoll_l sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  // Base 0 follows the prefix: "16" and "0x10" both read as 16, while "010" reads as 8.
  const long long read = strtoll_l(piece.c_str(), &end, 0, CLocale());
  if (errno != 0 || end != piece.c_str() + piece.size() || read < 0 || read > INT32_MAX) return false;
  value = std::int32_t(read);
  return true;
}

// A face colour of its own for each visibler: the first three bytes of the
// checksum of its four little-endian bytes.
Wm4::ColorRGB VisiblerColor(std::int32_t visibler) {
  const std::uint32_t v = std::uint32_t(visibler);
  // Fixing the byte order by shifts keeps a visibler's colour the same on any machine: 258 gives
  // the bytes 2, 1, 0, 0.
  const char bytes[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
  qz::qzIoDeviceHash hash(qz::HASH_CRC32C_REGISTER, nullptr, 0);
  // Stays zero, hence black, if the hash cannot be started.
  std::uint8_t digest[4] = {0, 0, 0, 0};
  if (hash.beginDelegation(nullptr)) {
    hash.writeBytes(bytes, 4);
    hash.endDelegation();
    hash.getHash(digest, 4);
  }
  // Dividing by 256 keeps each channel below 1: a byte of 255 gives about 0.996.
  return Wm4::ColorRGB(digest[0] / 256.0f, digest[1] / 256.0f, digest[2] / 256.0f);
}

// Takes the node out of the scene before dropping the panel's pointer to it. Without an engine or
// a scene only the pointer is cleared, and an empty pointer is left alone, so calling it twice
// does no harm.
void Detach(qz::qzEngineInterface* engine, qz::qzPointer<qz::qzNode>& node) {
  if (!node) return;
  if (qz::qzScene* scene = engine ? engine->getScene() : nullptr) scene->removeChild(node.get());
  node = nullptr;
}

} // namespace

DebugMonitorWidget::DebugMonitorWidget(kal::qzDMIApplication* application, QWidget* parent)
    : QWidget(parent), mApplication(application) {
  auto* layout = new QVBoxLayout(this);
  mPushButtonCaptureAndDisplayFrustum = new QPushButton(QString::fromLatin1(kCaptureText), this);
  mPushButtonFinalizeAll = new QPushButton(QStringLiteral("Finalize all"), this);
  mLineEditVisiblerList = new QLineEdit(this);
  mCheckBoxDisplayManualVisiblers = new QCheckBox(QStringLiteral("Display manual visiblers"), this);
  mCheckBoxUseManualVisiblersAsVisibility = new QCheckBox(QStringLiteral("Use manual visiblers as visibility"), this);
  // These names have to match the on_<name>_<signal> slots: connectSlotsByName() finds the
  // controls by them, and a renamed control would no longer reach its slot.
  mPushButtonCaptureAndDisplayFrustum->setObjectName(QStringLiteral("mPushButtonCaptureAndDisplayFrustum"));
  mPushButtonFinalizeAll->setObjectName(QStringLiteral("mPushButtonFinalizeAll"));
  mLineEditVisiblerList->setObjectName(QStringLiteral("mLineEditVisiblerList"));
  mCheckBoxDisplayManualVisiblers->setObjectName(QStringLiteral("mCheckBoxDisplayManualVisiblers"));
  mCheckBoxUseManualVisiblersAsVisibility->setObjectName(QStringLiteral("mCheckBoxUseManualVisiblersAsVisibility"));
  for (QWidget* control : std::initializer_list<QWidget*>{mPushButtonCaptureAndDisplayFrustum, mPushButtonFinalizeAll,
                                                          mLineEditVisiblerList, mCheckBoxDisplayManualVisiblers,
                                                          mCheckBoxUseManualVisiblersAsVisibility})
    layout->addWidget(control);
  // Has to come after the controls are created and named, since it searches the children present
  // at this moment.
  QMetaObject::connectSlotsByName(this);
}

// The scene can outlive the panel, so its nodes are taken out here.
DebugMonitorWidget::~DebugMonitorWidget() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  Detach(engine, mFrustumNode);
  Detach(engine, mManualVisiblersNode);
}

// Skips and logs each piece that cannot be read and keeps the rest: "3, x, 1, 3" logs once and
// returns 1, 3.
std::vector<std::int32_t> DebugMonitorWidget::ParseVisiblerList(const std::string& text) {
  std::vector<std::int32_t> values;
  for (std::string piece : qz::qzStringUtils::Split(text, ',', true)) {
    qz::qzStringUtils::trim(piece);
    std::int32_t value = 0;
    if (ReadVisibler(piece, value))
      values.push_back(value);
    else
      pluginlog::Line(qz::CRITICAL) << "Invalid manual visiblers";
  }
  // unique() removes only neighbouring duplicates, hence the sort first.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Corners 0 to 3 go round the near rectangle and 4 to 7 round the far one in the same order, which
// the edge table relies on. The far offsets are the near ones scaled by DMax / DMin: with DMin 1
// and DMax 10, a near offset of (1, 1, 1) becomes (10, 10, 10). DMin must not be zero, and the
// lower bounds are taken as the negated upper ones.
void DebugMonitorWidget::ComputeFrustumCorners(const Wm4::Frustum3<float>& frustum, Wm4::Vector3<float> corners[8]) {
  const Wm4::Vector3<float> d = frustum.DVector * frustum.DMin;
  const Wm4::Vector3<float> u = frustum.UVector * frustum.UBound;
  const Wm4::Vector3<float> r = frustum.RVector * frustum.RBound;
  const float ratio = frustum.DMax / frustum.DMin;
  const Wm4::Vector3<float> nearOffsets[4] = {d - u - r, d - u + r, d + u + r, d + u - r};
  for (int k = 0; k < 4; ++k) {
    corners[k] = frustum.Origin + nearOffsets[k];
    corners[k + 4] = frustum.Origin + nearOffsets[k] * ratio;
  }
}

void DebugMonitorWidget::on_mPushButtonCaptureAndDisplayFrustum_pressed() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  qz::qzScene* scene = engine ? engine->getScene() : nullptr;
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!scene) return;
  // The button is a toggle: a present node means the frustum is shown, so this press removes it.
  if (mFrustumNode) {
    Detach(engine, mFrustumNode);
    mPushButtonCaptureAndDisplayFrustum->setText(QString::fromLatin1(kCaptureText));
    return;
  }
  mPushButtonCaptureAndDisplayFrustum->setText(QString::fromLatin1(kHideText));
  mFrustumNode = new qz::qzNode();
  scene->attachChild(mFrustumNode.get());
  if (!camera) return;
  Wm4::Vector3<float> corners[8];
  ComputeFrustumCorners(camera->GetFrustumEx(), corners);
  for (const auto& edge : kFrustumEdges) {
    // Each edge is a line of its own with two vertices and two indices, so corners are repeated
    // rather than shared.
    auto* line = new qz::qzLine(2, 2, false);
    line->setVertexPosition(0, corners[edge[0]]);
    line->setVertexPosition(1, corners[edge[1]]);
    line->setIndex(0, 0);
    line->setIndex(1, 1);
    line->setColor(Wm4::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    line->forceIgnore(false, true, true);
    mFrustumNode->attachChild(line);
  }
  // Marks the node once, after all the lines are attached.
  mFrustumNode->setDirty(0, true, false);
}

void DebugMonitorWidget::on_mPushButtonFinalizeAll_pressed() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  if (!engine || !DisplayOf(mApplication)) return;
  qz::qzResourceController* resources = findResourceController(*engine);
  if (!resources) return;
  // The flush runs before the scene is marked dirty, so the redraw can show what was finalized.
  resources->editRCSchedulerThread().debugFlushAllFinalize();
  if (qz::qzScene* scene = engine->getScene()) scene->setDirty(1, false, false);
}

void DebugMonitorWidget::on_mLineEditVisiblerList_editingFinished() { applyManualVisiblers(); }

void DebugMonitorWidget::on_mCheckBoxDisplayManualVisiblers_stateChanged(int) { applyManualVisiblers(); }

void DebugMonitorWidget::on_mCheckBoxUseManualVisiblersAsVisibility_stateChanged(int) { applyManualVisiblers(); }

// Rebuilds everything from the controls' present state instead of applying a change, so the three
// slots can share it in any order.
void DebugMonitorWidget::applyManualVisiblers() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  KevraneDisplay* display = DisplayOf(mApplication);
  kv::OcclusionManager* occlusion = display ? display->editOcclusionManager() : nullptr;
  qz::qzScene* scene = engine ? engine->getScene() : nullptr;
  if (!scene || !display) return;
  const std::vector<std::int32_t> visiblers = ParseVisiblerList(mLineEditVisiblerList->text().toStdString());
  // The old boxes go first, whether or not new ones are to be shown.
  Detach(engine, mManualVisiblersNode);
  if (mCheckBoxDisplayManualVisiblers->isChecked()) {
    mManualVisiblersNode = new qz::qzNode();
    for (std::int32_t visibler : visiblers) {
      const Wm4::Box3<float> box = occlusion ? occlusion->getVisiblerBox(visibler) : Wm4::Box3<float>();
      auto* cube = new qz::qzSelectionCube();
      cube->editLocalTransform(true).SetTranslate(box.Center);
      // The box's half extents become the cube's scale and its center the translation; the box's
      // axes are not applied.
      cube->editLocalTransform(true).SetScale(Wm4::Vector3<float>(box.Extent[0], box.Extent[1], box.Extent[2]));
      cube->setEdgeColor(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
      const Wm4::ColorRGB color = VisiblerColor(visibler);
      for (int face = 0; face < qz::qzSelectionCube::kFaces; ++face) cube->setFaceColor(face, color);
      mManualVisiblersNode->attachChild(cube);
    }
    scene->attachChild(mManualVisiblersNode.get());
  }
  if (!occlusion) return;
  std::vector<std::uint32_t> manual;
  // With the box unchecked an empty list is sent, replacing an earlier manual list. The conversion
  // to unsigned loses nothing, since parsing rejects negative values.
  if (mCheckBoxUseManualVisiblersAsVisibility->isChecked()) manual.assign(visiblers.begin(), visiblers.end());
  occlusion->setManualVisibility(manual);
}

} // namespace kv::client
