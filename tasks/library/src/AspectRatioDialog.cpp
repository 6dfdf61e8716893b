#include <LumerisTasks/AspectRatioDialog.h>

#include <LumerisTasks/PresentationSettingsModel.h>

#include "DialogFrame.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kv::client {

namespace {

constexpr int cMinPart = 1;
constexpr int cMaxPart = 99;

QSpinBox* PartSpinBox(QWidget* parent, const char* name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setAlignment(Qt::AlignCenter);
  spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
  spin->setRange(cMinPart, cMaxPart);
  return spin;
}

} // namespace

AspectRatioDialog::AspectRatioDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("AspectRatioDialog"));
  setProperty("class", QStringLiteral("defaultBack"));
  setWindowTitle(tr("Edit aspect ratio"));
  resize(482, 471);
  auto* layout = new QVBoxLayout(this);
  dialogframe::AddHeader(this, layout, tr("Edit aspect ratio"));

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("widget"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setSpacing(13);
  mErrorLabel = new QLabel(tr("Aspect ratio of the presentation is currently unset. Please enter a "
                              "ratio to applied on the presentation."),
                           body);
  mErrorLabel->setObjectName(QStringLiteral("errorLabel"));
  mErrorLabel->setWordWrap(true);
  mErrorLabel->setProperty("class", QStringLiteral("textError"));
  auto* ratioRow = new QWidget(body);
  ratioRow->setObjectName(QStringLiteral("widget_2"));
  auto* rowLayout = new QHBoxLayout(ratioRow);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  mSpinRatioA = PartSpinBox(ratioRow, "spinRatioA");
  mSpinRatioB = PartSpinBox(ratioRow, "spinRatioB");
  rowLayout->addWidget(new QLabel(tr("Aspect ratio   "), ratioRow));
  rowLayout->addWidget(mSpinRatioA);
  rowLayout->addWidget(new QLabel(QStringLiteral(":"), ratioRow));
  rowLayout->addWidget(mSpinRatioB);
  rowLayout->addStretch();
  bodyLayout->addWidget(mErrorLabel);
  bodyLayout->addWidget(ratioRow);
  bodyLayout->addStretch();
  layout->addWidget(body);

  QBoxLayout* buttons = dialogframe::AddButtonRow(this, layout);
  buttons->addWidget(dialogframe::RaisedButton(this, "okButton", tr("OK"), false));
  QMetaObject::connectSlotsByName(this);
}

AspectRatioDialog::~AspectRatioDialog() = default;

void AspectRatioDialog::setAspectRatio(const Wm4::Vector2<int>& aspectRatio) {
  mSpinRatioA->setValue(aspectRatio.X());
  mSpinRatioB->setValue(aspectRatio.Y());
  // Unset by the same rule the 3D area and the export apply (a part of 0 too).
  mErrorLabel->setVisible(PresentationSettingsModel::RatioOf(aspectRatio) ==
                          PresentationSettingsModel::cNoRatio);
}

Wm4::Vector2<int> AspectRatioDialog::getAspectRatio() const {
  return Wm4::Vector2<int>(mSpinRatioA->value(), mSpinRatioB->value());
}

void AspectRatioDialog::on_okButton_clicked() { accept(); }

void AspectRatioDialog::on_closeButton_clicked() { reject(); }

} // namespace kv::client
