/*
 * Shows the documents of one part as rows under a name label and marks the group when it is
 * selected. setDocuments borrows the rows from a shared pool, and clearDocuments gives them back
 * before a refill and on destruction. The full part name is kept as a property of the label, from
 * which updatePartName cuts the visible text again after a change of name or width.
 */
#include <LumerisPlugin/DocumentSeparatorWidget.h>

#include "ui_DocumentSeparatorWidget.h"

#include <LumerisPlugin/AttachedDocumentWidget.h>

#include <AppWidgetKit/PlainText.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <QFontMetrics>

namespace kv::client {

DocumentSeparatorWidget::DocumentSeparatorWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<Ui::DocumentSeparatorWidget>()) {
  mUi->setupUi(this);
  mUi->leftFrame->hide();
}

// Lent rows are children of this widget, so they must leave before Qt deletes the children.
DocumentSeparatorWidget::~DocumentSeparatorWidget() { clearDocuments(); }

void DocumentSeparatorWidget::setDocuments(const QString& partName, const std::vector<AttachedDocumentInfo>& documents) {
  clearDocuments();
  mUi->partNameLabel->setProperty("rawData", partName);
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  // Rows are taken and given back without parent, as the metadata list
  // does, so that both share one pool and an idle row never dies with a
  // group.
  for (const AttachedDocumentInfo& document : documents) {
    AttachedDocumentWidget* row = builder ? builder->getWidget<AttachedDocumentWidget>(nullptr) : nullptr;
    // Without a pool or a free row the document is left out.
    if (!row) continue;
    mUi->documentLayout->addWidget(row);
    row->show();
    row->setAttachedDocument(0, document, nullptr);
    mRows.push_back(row);
  }
  // Counts the rows really obtained: three documents with two rows lent give twice cRowHeight plus
  // the name frame.
  setMaximumHeight(cRowHeight * static_cast<int>(mRows.size()) + mUi->partNameFrame->maximumHeight());
  updatePartName();
}

void DocumentSeparatorWidget::clearDocuments() {
  WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder();
  for (AttachedDocumentWidget* row : mRows) {
    mUi->documentLayout->removeWidget(row);
    if (builder) {
      row->hide();
      row->setParent(nullptr);
      builder->giveBackWidget(row);
    } else {
      // Without the pool that lent it, nobody else would delete it.
      delete row;
    }
  }
  mRows.clear();
}

// Cuts from the stored full name, not from the shown text, so a wider frame brings letters back.
// At a frame width of 200 the text gets 184 pixels, and the tool tip is set if something was cut.
void DocumentSeparatorWidget::updatePartName() {
  QLabel& label = *mUi->partNameLabel;
  const QString full = label.property("rawData").toString();
  const QString shown =
      label.fontMetrics().elidedText(full, Qt::ElideRight, mUi->partNameFrame->maximumWidth() - 16);
  plaintext::setLabelText(label, shown);
  label.setToolTip(shown == full ? QString() : plaintext::forAutoFormat(full));
}

void DocumentSeparatorWidget::setWidth(int width) {
  mUi->partNameFrame->setMinimumWidth(width);
  mUi->partNameFrame->setMaximumWidth(width);
  // Must follow the new maximum width, which the cut is measured against.
  updatePartName();
}

void DocumentSeparatorWidget::setSelected(bool selected) {
  mUi->partNameFrame->setStyleSheet(
      QStringLiteral("background-color:%1;").arg(selected ? QStringLiteral("#4B6896") : QStringLiteral("transparent")));
  mUi->leftFrame->setVisible(selected);
}

} // namespace kv::client
