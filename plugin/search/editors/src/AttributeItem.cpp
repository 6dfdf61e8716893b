/*
 * Shows one dictionary attribute as a clickable row and reports which kind of filter the user
 * wants for it. The constructor derives the default kind once from the attribute, then builds the
 * main button with a name label and a second button inside it. A click on either button ends in
 * the same clicked signal, carrying this item and a filter kind. The second button is visible only
 * while the pointer is over the row.
 */
#include <LumerisPlugin/AttributeItem.h>

#include <TaskCore/Filter.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace kv::client {

namespace {

// Listed values win over the type: an INTEGER attribute with a non-empty mValues gets
// AttributeValuesFilter, and only without values does it get RangeFilter. Types not named in the
// switch fall to DynamicAttributeValuesFilter.
int filterKindOf(const AttributesDictionnaryInterface::AttributeInfo& info) {
  if (!info.mValues.isEmpty()) return Filter::AttributeValuesFilter;
  switch (info.mType) {
  case qz::qzVariant::INTEGER:
  case qz::qzVariant::REAL:
  case qz::qzVariant::DATETIME:
    return Filter::RangeFilter;
  case qz::qzVariant::BOOL:
    return Filter::BooleanFilter;
  default:
    return Filter::DynamicAttributeValuesFilter;
  }
}

} // namespace

AttributeItem::AttributeItem(const AttributesDictionnaryInterface::AttributeInfo& info, QWidget* parent,
                             Qt::WindowFlags flags)
    : QWidget(parent, flags), mInfo(info), mFilterKind(filterKindOf(info)) {
  setObjectName(QStringLiteral("AttributeItem"));
  setWindowTitle(QStringLiteral("Attribute Item"));
  resize(630, 60);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  mMainButton = new QPushButton(this);
  mMainButton->setObjectName(QStringLiteral("mainButton"));
  mMainButton->setFixedHeight(32);
  mMainButton->setProperty("class", QStringLiteral("textButton"));
  row->addWidget(mMainButton);

  auto* frame = new QFrame(mMainButton);
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Plain);
  auto* inner = new QHBoxLayout(mMainButton);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(frame);
  auto* content = new QHBoxLayout(frame);
  content->setSpacing(0);
  content->setContentsMargins(6, 0, 3, 0);
  mNameLabel = new QLabel(mInfo.mName, frame);
  mNameLabel->setObjectName(QStringLiteral("dbname"));
  mNameLabel->setStyleSheet(QStringLiteral("font-size:11pt;"));
  content->addWidget(mNameLabel);
  mHasFieldButton = new QPushButton(frame);
  mHasFieldButton->setObjectName(QStringLiteral("hasFieldButton"));
  mHasFieldButton->setMaximumSize(26, 26);
  mHasFieldButton->setIcon(QIcon(QStringLiteral(":/icons/icons/filter_exist.png")));
  mHasFieldButton->setIconSize(QSize(26, 26));
  mHasFieldButton->setProperty("class", QStringLiteral("iconButton"));
  mHasFieldButton->setToolTip(QCoreApplication::translate("AttributeItem", "Create has_field filter"));
  content->addWidget(mHasFieldButton);
  mHasFieldButton->hide();
  mMainButton->installEventFilter(this);
  // Binds on_mainButton_clicked and on_hasFieldButton_clicked by object name, so it has to run
  // after both buttons exist and are named. Renaming a button or a slot alone breaks the link at
  // run time, not at compile time.
  QMetaObject::connectSlotsByName(this);
}

AttributeItem::~AttributeItem() = default;

bool AttributeItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mMainButton) {
    // Moving onto hasFieldButton sends no Leave to mMainButton, since it is a descendant, so the
    // button stays visible long enough to be clicked.
    if (event->type() == QEvent::Enter)
      mHasFieldButton->show();
    else if (event->type() == QEvent::Leave)
      mHasFieldButton->hide();
  }
  return QWidget::eventFilter(watched, event);
}

void AttributeItem::on_mainButton_clicked() { emit clicked(this, mFilterKind); }

void AttributeItem::on_hasFieldButton_clicked() { emit clicked(this, Filter::HasFieldFilter); }

} // namespace kv::client
