#include "DialogFrame.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>

namespace kv::client::dialogframe {

namespace {
constexpr int cButtonWidth = 128;
constexpr int cCloseSide = 28;
constexpr int cButtonSpacing = 24;
} // namespace

void AddHeader(QDialog* dialog, QBoxLayout* layout, const QString& title) {
  auto* header = new QFrame(dialog);
  header->setObjectName(QStringLiteral("headerFrame"));
  auto* row = new QHBoxLayout(header);
  auto* logo = new QLabel(header);
  logo->setObjectName(QStringLiteral("label_10"));
  logo->setPixmap(QPixmap(QStringLiteral(":/logo/Logo/miniLogo.png")));
  auto* titleLabel = new QLabel(title, header);
  titleLabel->setObjectName(QStringLiteral("widgetTitleLabel"));
  titleLabel->setStyleSheet(QStringLiteral("font-size:12pt;"));
  auto* close = new QPushButton(header);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setFixedSize(cCloseSide, cCloseSide);
  close->setAutoDefault(false);
  row->addWidget(logo);
  row->addWidget(titleLabel);
  row->addStretch();
  row->addWidget(close);
  layout->addWidget(header);
}

QBoxLayout* AddButtonRow(QDialog* dialog, QBoxLayout* layout) {
  auto* frame = new QFrame(dialog);
  frame->setObjectName(QStringLiteral("buttonFrame"));
  auto* row = new QHBoxLayout(frame);
  row->setSpacing(cButtonSpacing);
  QMargins margins = row->contentsMargins();
  margins.setLeft(0);
  row->setContentsMargins(margins);
  row->addStretch();
  layout->addWidget(frame);
  return row;
}

QPushButton* RaisedButton(QDialog* dialog, const char* name, const QString& text, bool fixed) {
  auto* button = new QPushButton(text, dialog);
  button->setObjectName(QString::fromLatin1(name));
  button->setProperty("class", QStringLiteral("raisedButton"));
  button->setAutoDefault(false);
  if (fixed)
    button->setFixedWidth(cButtonWidth);
  else
    button->setMinimumWidth(cButtonWidth);
  return button;
}

} // namespace kv::client::dialogframe
