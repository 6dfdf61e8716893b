/*
 * Builds the widgets of the attribute values editor and of its legend pop-up, and leaves pointers
 * to the parts the editor works with in the form's members. The editor is a column of four strips:
 * a header with the attribute's name and a help icon, a search row, a scrolling area whose flow
 * layout receives the value buttons, and a row with cancel and valid. Nothing is connected here:
 * the editor does that by object name once setupUi has run. The "class" properties let a style
 * sheet select widgets by their role.
 */
#include "AttributeEditorForm.h"

#include <qzGlView/qzFlowLayout.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>

namespace kv::client {

namespace {

// The context is the editor's name, so these texts are looked up together with those the editor
// translates itself.
QString tr(const char* text) { return QCoreApplication::translate("AttributeEditorWidget", text); }

// `name` is what automatic slot connection matches: "cancelButton" ties the button's clicked
// signal to a slot called on_cancelButton_clicked.
QPushButton* iconButton(QWidget* parent, const char* name, const char* icon, int iconSize) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setMinimumSize(28, 28);
  button->setProperty("class", QStringLiteral("iconButton"));
  button->setIcon(QIcon(QLatin1String(icon)));
  button->setIconSize(QSize(iconSize, iconSize));
  return button;
}

} // namespace

void AttributeEditorForm::setupUi(QWidget* central) {
  central->setObjectName(QStringLiteral("AttributeEditorWidget"));
  central->setWindowTitle(QStringLiteral("AttributeEditorWidget"));
  central->resize(387, 247);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  mainFrame = new QFrame(central);
  mainFrame->setObjectName(QStringLiteral("mainFrame"));
  mainFrame->setProperty("class", QStringLiteral("popupEditor"));
  outer->addWidget(mainFrame);
  auto* column = new QVBoxLayout(mainFrame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(mainFrame);
  header->setMinimumHeight(32);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(9, 0, 9, 0);
  headerRow->setSpacing(6);
  attributeLabel = new QLabel(tr("Attribute name"), header);
  attributeLabel->setObjectName(QStringLiteral("attributeLabel"));
  attributeLabel->setProperty("class", QStringLiteral("textMedium"));
  attributeLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  headerRow->addWidget(attributeLabel);
  helperLabel = new QLabel(header);
  helperLabel->setObjectName(QStringLiteral("helperLabel"));
  helperLabel->setMaximumSize(18, 18);
  helperLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/information.png")));
  helperLabel->setScaledContents(true);
  headerRow->addWidget(helperLabel);
  column->addWidget(header);

  searchFrame = new QWidget(mainFrame);
  searchFrame->setObjectName(QStringLiteral("searchFrame"));
  searchFrame->setFixedHeight(28);
  searchFrame->setProperty("class", QStringLiteral("searchContainer"));
  auto* searchRow = new QHBoxLayout(searchFrame);
  searchRow->setContentsMargins(9, 0, 9, 0);
  searchRow->setSpacing(0);
  searchEdit = new QLineEdit(searchFrame);
  searchEdit->setObjectName(QStringLiteral("searchEdit"));
  searchEdit->setPlaceholderText(tr("Search"));
  searchRow->addWidget(searchEdit);
  searchButton = new QPushButton(searchFrame);
  searchButton->setObjectName(QStringLiteral("searchButton"));
  searchButton->setMaximumWidth(32);
  searchButton->setProperty("class", QStringLiteral("iconButton"));
  searchButton->setIcon(QIcon(QStringLiteral(":/icons/icons/search.png")));
  searchButton->setIconSize(QSize(22, 22));
  searchRow->addWidget(searchButton);
  column->addWidget(searchFrame);

  scrollArea = new QScrollArea(mainFrame);
  scrollArea->setObjectName(QStringLiteral("scrollArea"));
  scrollArea->setFrameShape(QFrame::NoFrame);
  scrollArea->setLineWidth(0);
  scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The frame follows the viewport's width, so the flow layout wraps its buttons and no horizontal
  // bar is needed.
  scrollArea->setWidgetResizable(true);
  // Made without a parent because setWidget below takes ownership. Its layout is installed before
  // that call, as the scroll area needs it to size the frame.
  tagFrame = new QWidget();
  tagFrame->setObjectName(QStringLiteral("tagFrame"));
  tagLayout = new qz::qzFlowLayout(9, tagFrame);
  scrollArea->setWidget(tagFrame);
  column->addWidget(scrollArea);

  headerFrame = new QFrame(mainFrame);
  headerFrame->setObjectName(QStringLiteral("headerFrame"));
  headerFrame->setMaximumHeight(52);
  auto* buttons = new QHBoxLayout(headerFrame);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  cancelButton = iconButton(headerFrame, "cancelButton", ":/icons/icons/close.png", 20);
  buttons->addWidget(cancelButton);
  // The expanding spacer keeps cancel at the left edge and valid at the right one; 286 is only its
  // preferred width.
  buttons->addItem(new QSpacerItem(286, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));
  validButton = iconButton(headerFrame, "validButton", ":/icons/icons/check.png", 20);
  buttons->addWidget(validButton);
  column->addWidget(headerFrame);
}

// Fills legendText of the same form object, so one form serves both widgets; the state rows can be
// reached only as children of `popup`.
void AttributeEditorForm::setupLegend(QWidget* popup) {
  popup->setObjectName(QStringLiteral("AttributeEditorHelper"));
  popup->setWindowTitle(QStringLiteral("Attribute Editor"));
  popup->resize(260, 160);
  auto* outer = new QVBoxLayout(popup);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = new QFrame(popup);
  background->setObjectName(QStringLiteral("backgroundFrame"));
  background->setProperty("class", QStringLiteral("defaultBack"));
  outer->addWidget(background);
  auto* column = new QVBoxLayout(background);
  column->setContentsMargins(13, 13, 13, 13);
  column->setSpacing(9);
  legendText = new QLabel(
      tr("The selected values can have three different states (click on it to switch state):"), background);
  // Without wrapping, this one long sentence would ask for far more than the pop-up's 260 pixels.
  legendText->setWordWrap(true);
  column->addWidget(legendText);
  struct State {
    const char* colour;
    const char* text;
  };
  // The rows follow the order in which clicks on a value pass through its states, starting from an
  // unselected one.
  for (const State& state : {State{"#4B6896", "Exact match"}, State{"#518029", "Partial match"},
                             State{"#434343", "Conceal on the 3D view"}}) {
    auto* row = new QHBoxLayout();
    auto* dot = new QLabel(background);
    // A radius of 8 on a square of 16 pixels draws a full circle.
    dot->setFixedSize(16, 16);
    dot->setStyleSheet(QStringLiteral("background-color:\"%1\"; border-radius:8px;").arg(QLatin1String(state.colour)));
    row->addWidget(dot);
    row->addWidget(new QLabel(tr(state.text), background));
    column->addLayout(row);
  }
}

} // namespace kv::client
