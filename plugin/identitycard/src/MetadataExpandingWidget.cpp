/*
 * Shows a metadata entry that has children as a row with an arrow, and tells the list when the
 * user opens or closes it. Widgets are reused: setData() drops the links of the previous row,
 * fills the form and only then connects to the manager and the list. A click runs from the
 * button's toggled signal through expandingChanged to the list, while a state set by the list is
 * applied silently. reset() cuts the same links without bringing new data.
 */
#include <LumerisPlugin/MetadataExpandingWidget.h>

#include "ui_MetadataExpandingWidget.h"

#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataLinks.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>
#include <LumerisPlugin/MetadataValueText.h>

#include <QPixmap>
#include <QSignalBlocker>

namespace kv::client {

namespace {

const char* const kCollapsedArrow = ":/icons/icons/arrow_right.png";
const char* const kExpandedArrow = ":/icons/icons/arrow_down.png";

} // namespace

MetadataExpandingWidget::MetadataExpandingWidget(kal::qzDMIApplication* application,
                                                 QWidget* parent)
    : MetadataWidgetBase(application, parent),
      mUi(std::make_unique<Ui::MetadataExpandingWidget>()) {
  mUi->setupUi(this);
  mUi->expandButtonFrame->raise();
  mUi->widget_2->raise();
  mUi->expandIcon->setPixmap(QPixmap(QString::fromLatin1(kCollapsedArrow)));
  mUi->summaryExpandText->setText(QStringLiteral("..."));
  layout()->setContentsMargins(0, 0, 0, 0);
  connect(mUi->expandText, &QLabel::linkActivated, this, &MetadataExpandingWidget::onLinkActivated);
}

MetadataExpandingWidget::~MetadataExpandingWidget() = default;

QWidget* MetadataExpandingWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new MetadataExpandingWidget(static_cast<kal::qzDMIApplication*>(userData));
}

void MetadataExpandingWidget::showState(bool expanded) {
  mUi->summaryExpandText->setVisible(!expanded);
  mUi->expandIcon->setPixmap(
      QPixmap(QString::fromLatin1(expanded ? kExpandedArrow : kCollapsedArrow)));
}

// Connected by name through setupUi(). It runs for toggles that setData() did not block, so the
// list hears only of changes it did not make itself.
void MetadataExpandingWidget::on_expandButton_toggled(bool pChecked) {
  showState(pChecked);
  emit expandingChanged(mId, pChecked);
}

void MetadataExpandingWidget::disconnectNeighbours() {
  // Disconnecting an empty handle does nothing, so this may run before the first setData() and
  // twice in a row.
  disconnect(mListConnection);
  mListConnection = QMetaObject::Connection();
  disconnect(mLevelConnection);
  mLevelConnection = QMetaObject::Connection();
  mList = nullptr;
}

void MetadataExpandingWidget::setData(std::size_t id, const QString& key, const QString& url,
                                      const QString& name, const QVariant& value,
                                      int highlightLevel, int depth, bool expanded,
                                      MetadataLumerisWidget* list) {
  disconnectNeighbours();
  mId = id;
  mKey = key;
  mUrl = url;
  mValue = value;
  mHighlightLevel = highlightLevel;
  // mId and mList have to be set before onSelectedTreeLevelChanged() runs further down, as it
  // looks the row up with both.
  mList = list;

  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const QString tip = diagnosticToolTip(neighbours, key);
  if (toolTip() != tip) setToolTip(tip);

  // The state comes from the list: nobody is told.
  if (mUi->expandButton->isChecked() != expanded) {
    const QSignalBlocker blocker(mUi->expandButton);
    mUi->expandButton->setChecked(expanded);
    // The blocker also keeps on_expandButton_toggled() from running, so the arrow and the dots are
    // updated by hand.
    showState(expanded);
  }

  mLabel.clear();
  // Names are data: only the link markup built here is read as rich text.
  // A name longer than any row shows only its head.
  const QString head = metadataTextHead(name);
  const QString text =
      url.isEmpty() ? head
                    : metadatalinks::linkHtml(url, head, QStringLiteral("color:rgb(138,169,255)"));
  const Qt::TextFormat format = url.isEmpty() ? Qt::PlainText : Qt::RichText;
  if (mUi->expandText->textFormat() != format) mUi->expandText->setTextFormat(format);
  if (mUi->expandText->text() != text) mUi->expandText->setText(text);

  // Each level moves the row 20 pixels to the right: depth 0 gives 0, depth 3 gives 60.
  const int indentation = depth * 20;
  if (mUi->expandButtonFrame->contentsMargins().left() != indentation)
    mUi->expandButtonFrame->setContentsMargins(indentation, 0, 0, 0);

  if (neighbours.manager) {
    // The handle is kept so that the next setData() or reset() can end this connection; otherwise
    // a reused row would be called once for each row it had shown.
    mLevelConnection = connect(neighbours.manager, &IdCardManager::selectedLevelChanged, this,
                               &MetadataExpandingWidget::onSelectedTreeLevelChanged);
    onSelectedTreeLevelChanged(neighbours.manager->getSelectedLevel());
  } else {
    onSelectedTreeLevelChanged(-1);
  }
  if (mList)
    mListConnection = connect(this, &MetadataExpandingWidget::expandingChanged, mList,
                              &MetadataLumerisWidget::onChildExpandingChanged);
  update();
}

void MetadataExpandingWidget::reset() {
  disconnectNeighbours();
  MetadataWidgetBase::reset();
}

int MetadataExpandingWidget::getIndentation() const {
  return mUi->expandButtonFrame->contentsMargins().left();
}

void MetadataExpandingWidget::onSelectedTreeLevelChanged(int pTreeLevelIndex) {
  // A row without a list is never framed; the null check comes first because the model belongs to
  // the list.
  mUi->selectFrame->setVisible(mList && mList->getModel().isRowOfLevel(mId, pTreeLevelIndex));
}

void MetadataExpandingWidget::onLinkActivated(const QString& link) {
  metadatalinks::openLink(link);
}

} // namespace kv::client
