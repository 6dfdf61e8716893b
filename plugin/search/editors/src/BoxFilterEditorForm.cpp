/*
 * Builds the widget tree of the box filter editor: a header, three location fields, three extent
 * fields, a parameter area and a footer with cancel and confirm buttons. setupUi creates the
 * sections from top to bottom and keeps pointers to the widgets in the form's members. Small
 * helpers make the repeated labels and coordinate rows, and they append to the parent's layout, so
 * a parent needs its layout before its rows are made. Object names are part of the contract,
 * because the style sheets select widgets by them.
 */
#include "BoxFilterEditorForm.h"

#include "EditorForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace kv::client {

namespace {

// The context string is the lookup key for translations; changing it detaches the texts from their
// existing entries.
QString tr(const char* text) { return QCoreApplication::translate("BoxFilterEditorWidget", text); }

QLabel* SectionLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = NamedChild<QLabel>(parent, name);
  label->setText(tr(text));
  label->setProperty("class", QStringLiteral("textSecondary"));
  label->setMinimumSize(55, 20);
  return label;
}

/// One coordinate row: its axis label and its field, which expands.
QDoubleSpinBox* FieldRow(QWidget* parent, const char* rowName, const char* text, const char* fieldName) {
  auto* row = NamedChild<QWidget>(parent, rowName);
  row->setMinimumHeight(24);
  auto* layout = new QHBoxLayout(row);
  auto* label = new QLabel(tr(text), row);
  label->setMinimumWidth(24);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* field = NamedChild<QDoubleSpinBox>(row, fieldName);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The spin box rounds what it holds to four decimals, so setting 1.23456 gives back 1.2346.
  field->setDecimals(4);
  layout->addWidget(label);
  layout->addWidget(field);
  // Relies on the parent already having a layout; FieldFrame installs one before it asks for rows.
  parent->layout()->addWidget(row);
  return field;
}

/// A row of `FieldFrame`: its object name, axis label and field name.
struct FieldName {
  // Also the id that the style sheet in setupUi uses to colour the row's left border.
  const char* row;
  const char* label;
  const char* field;
};

/// A frame of `mainFrame` (appended to its layout) holding a section label
/// (object name and text) above three field rows; `fields` receives them.
QFrame* FieldFrame(QFrame* mainFrame, const char* name, std::pair<const char*, const char*> title,
                   const std::array<FieldName, 3>& rows, std::array<QDoubleSpinBox*, 3>& fields) {
  auto* frame = NamedChild<QFrame>(mainFrame, name);
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(SectionLabel(frame, title.first, title.second));
  // Fields land in row order, so index 0 is the X field when the X row is listed first. Callers
  // unpack the array by that order.
  for (std::size_t i = 0; i < rows.size(); ++i) fields[i] = FieldRow(frame, rows[i].row, rows[i].label, rows[i].field);
  mainFrame->layout()->addWidget(frame);
  return frame;
}

// The fixed width gives the parameter rows a common label column, so the controls to the right
// start at the same place.
QLabel* FixedLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = NamedChild<QLabel>(parent, name);
  label->setText(tr(text));
  label->setFixedWidth(100);
  return label;
}

} // namespace

void BoxFilterEditorForm::setupUi(QWidget* central) {
  mainFrame = PopupMainFrame(central, "BoxFilterEditorWidget", QSize(358, 486), tr("BoxFilterEditorWidget"), 9);
  // Location and extent rows of one axis share a border colour: widget_2 and widget_5 are X,
  // widget_3 and widget_6 are Y, widget_4 and widget_7 are Z. The ids must match the row names
  // passed to FieldFrame below.
  central->setStyleSheet(QStringLiteral("#widget_5,#widget_2{border:none;border-left:3px solid #99365E;}\n"
                                        "#widget_6,#widget_3{border:none;border-left:3px solid #4D734B;}\n"
                                        "#widget_7,#widget_4{border:none;border-left:3px solid #4E43BF;}\n\n\n"));
  // The cast is unchecked, so PopupMainFrame has to deliver a frame whose layout really is a
  // QVBoxLayout.
  auto* main = static_cast<QVBoxLayout*>(mainFrame->layout());

  headerFrame = NamedChild<QFrame>(mainFrame, "headerFrame");
  headerFrame->setFixedHeight(32);
  auto* headerLayout = new QHBoxLayout(headerFrame);
  headerLayout->setSpacing(6);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  attributeLabel = NamedChild<QLabel>(headerFrame, "attributeLabel");
  attributeLabel->setText(tr("Box filter"));
  attributeLabel->setProperty("class", QStringLiteral("textMedium"));
  attributeLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sizeButton = NamedChild<QPushButton>(headerFrame, "sizeButton");
  sizeButton->setFixedSize(32, 32);
  // The checked state selects the icon: Off shows the expand image, On the collapse image. Nothing
  // here shows or hides sections; the button only holds the state.
  sizeButton->setCheckable(true);
  sizeButton->setProperty("class", QStringLiteral("iconButton"));
  sizeButton->setToolTip(tr("Toggle between minimal and full box filter editor"));
  QIcon sizeIcon;
  sizeIcon.addFile(QStringLiteral(":/icons/icons/widget_expand.png"), QSize(), QIcon::Normal, QIcon::Off);
  sizeIcon.addFile(QStringLiteral(":/icons/icons/widget_collapse.png"), QSize(), QIcon::Normal, QIcon::On);
  sizeButton->setIcon(sizeIcon);
  sizeButton->setStyleSheet(QStringLiteral("#sizeButton:!hover:checked{background-color:transparent;}\n"
                                           "#sizeButton:hover:checked{background-color:rgba(204,204,204,38);}"));
  headerLayout->addWidget(attributeLabel);
  headerLayout->addWidget(sizeButton);
  main->addWidget(headerFrame);

  std::array<QDoubleSpinBox*, 3> centre{};
  centerFrame = FieldFrame(mainFrame, "centerFrame", {"label_9", "Location"},
                           {{{"widget_2", "X", "xSpinBox"}, {"widget_3", "Y", "ySpinBox"}, {"widget_4", "Z", "zSpinBox"}}},
                           centre);
  // Flush with the editor's edges but for the bottom.
  QLayout* centerLayout = centerFrame->layout();
  // Contents margins are replaced as a whole, so the current bottom value is read back and passed
  // in again.
  centerLayout->setContentsMargins(0, 0, 0, centerLayout->contentsMargins().bottom());
  xSpinBox = centre[0];
  ySpinBox = centre[1];
  zSpinBox = centre[2];
  std::array<QDoubleSpinBox*, 3> extent{};
  ExtentFrame = FieldFrame(mainFrame, "ExtentFrame", {"label_8", "Extent"},
                           {{{"widget_5", "\u2206x", "lSpinBox"},
                             {"widget_6", "\u2206y", "wSpinBox"},
                             {"widget_7", "\u2206z", "hSpinBox"}}},
                           extent);
  lSpinBox = extent[0];
  wSpinBox = extent[1];
  hSpinBox = extent[2];

  // Groups the strict option and the gizmo mode under one widget, so both can be shown or hidden
  // together.
  mainContent = NamedChild<QWidget>(mainFrame, "mainContent");
  auto* contentLayout = new QVBoxLayout(mainContent);
  auto* parameters = NamedChild<QLabel>(mainContent, "label_12");
  parameters->setText(tr("Parameters"));
  parameters->setProperty("class", QStringLiteral("textSecondary"));
  contentLayout->addWidget(parameters);
  auto* strictFrame = NamedChild<QFrame>(mainContent, "frame");
  strictFrame->setLineWidth(0);
  auto* strictLayout = new QHBoxLayout(strictFrame);
  strictLayout->setSpacing(9);
  strictLayout->addWidget(FixedLabel(strictFrame, "label_11", "Strictly included"));
  strictCheckBox = NamedChild<QCheckBox>(strictFrame, "strictCheckBox");
  strictLayout->addWidget(strictCheckBox);
  // The expanding spacer takes up the spare width and keeps the check box next to its label.
  strictLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  contentLayout->addWidget(strictFrame);
  auto* modeRow = NamedChild<QWidget>(mainContent, "widget");
  auto* modeLayout = new QHBoxLayout(modeRow);
  modeLayout->addWidget(FixedLabel(modeRow, "label_4", "Mode :  "));
  // Both radio buttons share modeRow as parent, which makes them mutually exclusive without a
  // button group. Moving one to another parent would let both be checked. Translation mode is the
  // initial choice.
  location = NamedChild<QRadioButton>(modeRow, "location");
  location->setChecked(true);
  location->setStatusTip(tr("Change 3D gizmo in translation mode"));
  scale = NamedChild<QRadioButton>(modeRow, "scale");
  scale->setStatusTip(tr("Change 3D gizmo in scale mode"));
  modeLayout->addWidget(location);
  modeLayout->addWidget(scale);
  modeLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  contentLayout->addWidget(modeRow);
  main->addWidget(mainContent);

  footerFrame = NamedChild<QFrame>(mainFrame, "footerFrame");
  footerFrame->setFixedHeight(42);
  auto* footerLayout = new QHBoxLayout(footerFrame);
  footerLayout->setSpacing(0);
  footerLayout->setContentsMargins(0, 6, 0, 0);
  cancelButton = IconButton(footerFrame, "cancelButton", ":/icons/icons/close.png");
  validButton = IconButton(footerFrame, "validButton", ":/icons/icons/check.png");
  footerLayout->addWidget(cancelButton);
  // The spacer between the buttons pushes cancel to the left edge and confirm to the right.
  footerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  footerLayout->addWidget(validButton);
  main->addWidget(footerFrame);
}

} // namespace kv::client
