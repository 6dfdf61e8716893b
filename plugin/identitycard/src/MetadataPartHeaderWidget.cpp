/*
 * Shows the header of one tree level: its name, its status texts and a button for its annotation
 * views. setPart fills the header for a row; after that, signals from the manager and the
 * annotation views refresh the two buttons and the status. The methods share mLevel and
 * mStatusBits, which must be set before the helpers run. Neighbours are looked up again in each
 * method that needs them and checked for null before use.
 */
#include <LumerisPlugin/MetadataPartHeaderWidget.h>

#include "ui_MetadataPartHeaderWidget.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataValueText.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <QCoreApplication>
#include <QFontMetrics>

#include <algorithm>
#include <vector>

namespace kv::client {

namespace {

// Order counts: the same records in another sequence compare as different. The four-iterator
// std::equal also returns false for unequal lengths, without reading past the shorter vector.
bool SameRecords(const std::vector<tInstanceAnnotationViews>& a, const std::vector<tInstanceAnnotationViews>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const tInstanceAnnotationViews& left, const tInstanceAnnotationViews& right) {
                      return left.mPartInstanceId == right.mPartInstanceId && left.mViewIds == right.mViewIds;
                    });
}

} // namespace

MetadataPartHeaderWidget::MetadataPartHeaderWidget(kal::qzDMIApplication* application, QWidget* parent)
    : MetadataIdWidget(parent), mUi(std::make_unique<Ui::MetadataPartHeaderWidget>()), mApplication(application) {
  // Click handlers are not connected by hand: setupUi ends by connecting slots named
  // on_object_signal, so the two handlers below must keep names that match the buttons' object
  // names.
  mUi->setupUi(this);
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  if (neighbours.manager)
    connect(neighbours.manager, &IdCardManager::selectedLevelChanged, this,
            &MetadataPartHeaderWidget::onSelectedTreeLevelChanged);
  if (neighbours.annotationViews) {
    connect(neighbours.annotationViews, &AnnotationViewManager::hiddenAnnotationChanged, this,
            &MetadataPartHeaderWidget::onAnnotationViewsChanged);
    connect(neighbours.annotationViews, &AnnotationViewManager::annotationViewsCleared, this,
            &MetadataPartHeaderWidget::onAnnotationViewsChanged);
  }
}

// Defined here, where the ui header makes the form type complete, as the unique_ptr's deleter
// requires.
MetadataPartHeaderWidget::~MetadataPartHeaderWidget() = default;

// The void pointer must have been made from a kal::qzDMIApplication pointer; the static_cast
// cannot check it.
QWidget* MetadataPartHeaderWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new MetadataPartHeaderWidget(static_cast<kal::qzDMIApplication*>(userData));
}

// Bit 0x1 works the other way round: its absence gives a text, so status 0 yields "No geometry
// available". Either bit of 0x18 gives one and the same text. The sub tree texts need the
// selection: 0x25 gives two texts when selected and none otherwise.
QStringList MetadataPartHeaderWidget::statusTexts(std::uint32_t statusBits, bool selected) {
  const auto text = [](const char* source) { return QCoreApplication::translate("PartMetadataWidget", source); };
  QStringList texts;
  if (!(statusBits & 0x1u)) texts << text("No geometry available");
  if (statusBits & 0x2u) texts << text("Geometry missing");
  if (statusBits & 0x18u) texts << text("Part definition incomplete");
  if (statusBits & 0x40u) texts << text("Out of bounding volume");
  if (statusBits & 0x80u) texts << text("Geometry altered");
  if (selected && (statusBits & 0x4u)) texts << text("Geometry flag in sub tree");
  if (selected && (statusBits & 0x20u)) texts << text("Sub Part definition incomplete");
  return texts;
}

void MetadataPartHeaderWidget::setPart(std::size_t rowIndex, const QString& name, unsigned, std::uint32_t statusBits,
                                       int level, bool hasAnnotationViews) {
  // Id, status and level are stored first, because updateStatusToolTip and
  // showAutomaticAnnotations read the members rather than these arguments.
  mId = rowIndex;
  mStatusBits = statusBits;
  mLevel = level;
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const bool selected = neighbours.manager && neighbours.manager->getSelectedLevel() == level;
  updateStatusToolTip(selected);
  mUi->partNameButton->setChecked(selected);

  QLabel& label = *mUi->partNameButtonLabel;
  // The full name stays in this property, since the label's own text may be elided further down.
  label.setProperty("rawdata", name);
  mUi->mPushButtonAnnot->setVisible(hasAnnotationViews);
  // The label's width follows the row's, which the list has just set; a
  // header fresh from the pool is hidden, so its layouts are run here.
  layout()->setGeometry(rect());
  // Outer layouts run before inner ones: each hands its children the rectangle that the next line
  // reads, and the label's width is final only after the last.
  mUi->partNameButton->layout()->setGeometry(mUi->partNameButton->rect());
  mUi->decorateFrame->layout()->setGeometry(mUi->decorateFrame->rect());
  const QString full = metadataTextHead(label.property("rawdata").toString());
  // Polishing applies the style's font, so that the elision below measures with the font that will
  // be painted.
  label.ensurePolished();
  const QString shown = label.fontMetrics().elidedText(full, Qt::ElideRight, label.width());
  if (label.text() != shown) label.setText(shown);
  // The tool tip appears only when the label had to shorten the name. It holds the head of the
  // name, which is itself capped at 4096 characters and an ellipsis.
  const QString tip = shown == full ? QString() : full;
  if (label.toolTip() != tip) label.setToolTip(tip);

  // Automatic views are shown before the button is set, so that its state already includes them.
  if (neighbours.settings && neighbours.settings->getDisplayAutomaticAnnotation()) showAutomaticAnnotations();
  mUi->mPushButtonAnnot->setChecked(neighbours.manager && neighbours.manager->hasAnnotationViews(level));
}

void MetadataPartHeaderWidget::showAutomaticAnnotations() {
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  if (!neighbours.manager) return;
  std::vector<tInstanceAnnotationViews> records;
  neighbours.manager->collectAnnotationViews(mLevel, records);
  // Showing the same views again would release and add them anew: same
  // end state, as long as they are all still there.
  const bool allPresent =
      neighbours.annotationViews &&
      std::all_of(records.begin(), records.end(), [&](const tInstanceAnnotationViews& record) {
        return neighbours.annotationViews->hasAnnotationsOnInstances(record.mPartInstanceId, record.mViewIds);
      });
  // With no records, all_of is true, so this also returns early when the level has no views and
  // none are shown. Without the annotation views neighbour, allPresent is false and the views are
  // always requested.
  if (allPresent && SameRecords(records, neighbours.manager->getShownAnnotationViews())) return;
  neighbours.manager->showAnnotationViews(mLevel, true, true);
}

void MetadataPartHeaderWidget::reset() {
  mLevel = -1;
  mStatusBits = 0;
  MetadataIdWidget::reset();
}

// Must run again whenever the status or the selection changes, since both decide the texts. With
// no text left, the button is hidden and its old tool tip stays unseen.
void MetadataPartHeaderWidget::updateStatusToolTip(bool selected) {
  const QStringList texts = statusTexts(mStatusBits, selected);
  QPushButton& info = *mUi->mPushButtonInfo;
  if (texts.isEmpty()) {
    info.hide();
    return;
  }
  // The button only carries the tool tip, which Qt still shows on a disabled widget.
  info.setEnabled(false);
  info.setToolTip(texts.join(QLatin1Char('\n')));
  info.show();
}

// Each header compares the new level with its own: for level 3, the header with mLevel 3 becomes
// checked and one with mLevel 2 unchecked.
void MetadataPartHeaderWidget::onSelectedTreeLevelChanged(int pTreeLevelIndex) {
  const bool selected = pTreeLevelIndex == mLevel;
  updateStatusToolTip(selected);
  mUi->partNameButton->setChecked(selected);
}

void MetadataPartHeaderWidget::on_partNameButton_clicked() {
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  if (!neighbours.manager) return;
  neighbours.manager->setSelectedLevel(mLevel, false, true);
  // A click on the level already selected changes nothing in the manager:
  // the button keeps showing the selection rather than its own toggle.
  mUi->partNameButton->setChecked(neighbours.manager->getSelectedLevel() == mLevel);
}

// The clicked signal arrives after a checkable button has toggled, so isChecked is the state the
// user asks for.
void MetadataPartHeaderWidget::on_mPushButtonAnnot_clicked() {
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  if (neighbours.manager) neighbours.manager->showAnnotationViews(mLevel, mUi->mPushButtonAnnot->isChecked(), false);
}

// A header without a row has the id npos and ignores the signal. setChecked does not emit clicked,
// so this update cannot start another request to show views.
void MetadataPartHeaderWidget::onAnnotationViewsChanged() {
  if (mId == npos) return;
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  mUi->mPushButtonAnnot->setChecked(neighbours.manager && neighbours.manager->hasAnnotationViews(mLevel));
}

} // namespace kv::client
