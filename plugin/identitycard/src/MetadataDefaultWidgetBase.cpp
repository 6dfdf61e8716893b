#include <LumerisPlugin/MetadataDefaultWidgetBase.h>

#include "PluginLog.h"
#include "ui_MetadataDefaultWidget.h"

#include <LumerisPlugin/IdCardItemView.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataLinks.h>
#include <LumerisPlugin/MetadataValueText.h>

#include <QEvent>
#include <QFontMetrics>

#include <utility>

namespace kv::client {

namespace {

MetadataDefaultWidgetBase::tHtmlOpener& HtmlOpener() {
  static MetadataDefaultWidgetBase::tHtmlOpener opener;
  return opener;
}

/// What the mouse may do with a label's text while it is over the label,
/// and otherwise (a label's own default, which paints plain text simply).
constexpr Qt::TextInteractionFlags cHoveredInteraction = Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
constexpr Qt::TextInteractionFlags cRestingInteraction = Qt::LinksAccessibleByMouse;

void SetTextAndTip(QLabel& label, const QString& text, const QString& tip) {
  if (label.text() != text) label.setText(text);
  if (label.toolTip() != tip) label.setToolTip(tip);
}

} // namespace

MetadataDefaultWidgetBase::MetadataDefaultWidgetBase(kal::qzDMIApplication* application, QWidget* parent,
                                                     Qt::WindowFlags flags)
    : MetadataWidgetBase(application, parent, flags), mUi(std::make_unique<Ui::MetadataDefaultWidget>()) {
  mUi->setupUi(this);
  mUi->keyLabel->hide();
  mUi->charSeparator->hide();
  layout()->setContentsMargins(0, 0, 0, 0);
  // The row's style sheet gives every widget of a disabled row the row's
  // own background, which the row paints itself: the plain containers need
  // not paint it again (the selection strip keeps its own). A list repaints
  // every row it shows at each scroll step.
  for (QWidget* container : {mUi->widget_2, mUi->normalFrame, mUi->leftWidget})
    container->setAttribute(Qt::WA_NoSystemBackground);
  connect(mUi->valueLabel, &QLabel::linkActivated, this, &MetadataDefaultWidgetBase::onLinkActivated);
  mUi->keyLabel->installEventFilter(this);
  mUi->valueLabel->installEventFilter(this);
}

MetadataDefaultWidgetBase::~MetadataDefaultWidgetBase() = default;

void MetadataDefaultWidgetBase::SetHtmlOpener(tHtmlOpener opener) { HtmlOpener() = std::move(opener); }

void MetadataDefaultWidgetBase::setValueKind(MetadataValueType kind, bool showButton) {
  mUi->openHtmlButton->setVisible(showButton);
  mUi->valueLabel->setProperty("class", getMetadataValueClass(kind));
}

void MetadataDefaultWidgetBase::setData(std::size_t id, const QString& key, const QString& url,
                                        const QString& name, const QVariant& value, int highlightLevel,
                                        int depth, const tIdCardItemView* rows) {
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  const int selectedLevel = neighbours.manager ? neighbours.manager->getSelectedLevel() : -1;
  // The list fills every row it places on each layout (each scroll step):
  // the same entry at the same width shows the same texts, only the strip
  // may follow another card's level.
  if (id == mId && rows == mList && width() == mFilledWidth && key == mKey && url == mUrl && name == mLabel &&
      highlightLevel == mHighlightLevel && depth * 20 == getIndentation() && value == mValue &&
      value.type() == mValue.type()) {
    onSelectedTreeLevelChanged(selectedLevel);
    return;
  }
  const bool hadName = !mLabel.isEmpty();
  mId = id;
  mKey = key;
  mUrl = url;
  mValue = value;
  mHighlightLevel = highlightLevel;
  mLabel = name;
  mList = rows;
  mFilledWidth = width();

  const QString tip = diagnosticToolTip(neighbours, key);
  if (toolTip() != tip) setToolTip(tip);

  MetadataValueType kind = MVT_Default;
  metadataValueToText(value, mValueText, kind);
  mNoElide = false;
  if (!url.isEmpty()) {
    if (kind == MVT_Html) {
      pluginlog::Line(qz::WARNING) << "Could not display url on rich text metadata";
    } else {
      mValueText = metadatalinks::linkHtml(url, metadataTextHead(mValueText));
      mNoElide = true;
    }
  }
  // Values are data: only the link markup built here is read as rich text
  // (the form shows display names as plain text too).
  const Qt::TextFormat format = mNoElide ? Qt::RichText : Qt::PlainText;
  if (mUi->valueLabel->textFormat() != format) mUi->valueLabel->setTextFormat(format);

  if (hadName != !name.isEmpty()) {
    mUi->keyLabel->setVisible(!name.isEmpty());
    mUi->charSeparator->setVisible(!name.isEmpty());
  }
  const int indentation = depth * 20;
  if (mUi->normalFrame->contentsMargins().left() != indentation)
    mUi->normalFrame->setContentsMargins(indentation, 0, 0, 0);
  updateElidedTexts(mNoElide);

  if (!mLevelConnection && neighbours.manager)
    mLevelConnection = connect(neighbours.manager, &IdCardManager::selectedLevelChanged, this,
                               &MetadataDefaultWidgetBase::onSelectedTreeLevelChanged);
  onSelectedTreeLevelChanged(selectedLevel);
  update();
}

bool MetadataDefaultWidgetBase::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label && event->type() == QEvent::Enter) {
    label->setTextInteractionFlags(cHoveredInteraction);
  } else if (label && event->type() == QEvent::Leave && !label->hasSelectedText()) {
    label->setTextInteractionFlags(cRestingInteraction);
  }
  return MetadataWidgetBase::eventFilter(watched, event);
}

void MetadataDefaultWidgetBase::reset() {
  // A pooled row may have left the view under the mouse, without a leave.
  mUi->keyLabel->setTextInteractionFlags(cRestingInteraction);
  mUi->valueLabel->setTextInteractionFlags(cRestingInteraction);
  disconnect(mLevelConnection);
  mLevelConnection = QMetaObject::Connection();
  mList = nullptr;
  mFilledWidth = -1;
  MetadataWidgetBase::reset();
}

int MetadataDefaultWidgetBase::getIndentation() const { return mUi->normalFrame->contentsMargins().left(); }

int MetadataDefaultWidgetBase::reservedButtonWidth() const { return 0; }

void MetadataDefaultWidgetBase::updateElidedTexts(bool noElide) {
  // Fixed widths, read from the constraints so that a row not laid out
  // yet (hidden, fresh from the pool) measures the same as a shown one.
  const int available = width() - mUi->widget_2->minimumWidth() - mUi->charSeparator->sizeHint().width() -
                        mUi->normalFrame->contentsMargins().left() - mUi->leftWidget->layout()->spacing() - 12 -
                        reservedButtonWidth();
  // A link's markup already holds the head of its text.
  const QString value = noElide ? mValueText.simplified() : metadataTextHead(mValueText).simplified();
  const QString name = metadataTextHead(mLabel);
  mUi->valueLabel->ensurePolished();
  const QFontMetrics metrics = mUi->valueLabel->fontMetrics();
  const int nameWidth = metrics.horizontalAdvance(name);
  const int valueWidth = metrics.horizontalAdvance(value);
  if (noElide || nameWidth + valueWidth <= available) {
    SetTextAndTip(*mUi->keyLabel, name, QString());
    SetTextAndTip(*mUi->valueLabel, value, QString());
    return;
  }
  const QString key = metrics.elidedText(name, Qt::ElideRight, static_cast<int>(0.4 * available));
  const QString shown = metrics.elidedText(value, Qt::ElideRight, available - metrics.horizontalAdvance(key));
  SetTextAndTip(*mUi->keyLabel, key, key != name ? name : QString());
  SetTextAndTip(*mUi->valueLabel, shown, shown != value ? value : QString());
}

void MetadataDefaultWidgetBase::onSelectedTreeLevelChanged(int pTreeLevelIndex) {
  mUi->selectFrame->setVisible(mList && mList->isRowOfLevel(mId, pTreeLevelIndex));
}

void MetadataDefaultWidgetBase::on_openHtmlButton_clicked() {
  if (!HtmlOpener()) {
    pluginlog::Line(qz::WARNING) << "No text viewer to open the metadata in";
    return;
  }
  HtmlOpener()(mUi->keyLabel->text(), mValue.toString());
}

void MetadataDefaultWidgetBase::onLinkActivated(const QString& link) { metadatalinks::openLink(link); }

} // namespace kv::client
