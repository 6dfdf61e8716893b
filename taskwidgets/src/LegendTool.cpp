/*
 * Provides a tool panel for editing the active legend: which items are displayed, and the font,
 * colours and position of each. The context announces the active legend; the tool stores its
 * identifiers, connects to its model and fills the controls through refresh. Edits travel the
 * other way, from a slot through editParameters or setLegendConfiguration into the model, whose
 * change signals lead back to refresh. The item combo box decides which part of the legend both
 * directions work on, so its item data must be set before the controls are used.
 */
#include <LumerisWidgets/LegendTool.h>

#include "PanelForm.h"

#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzColorDialog.h>
#include <qzGlView/qzComboBox.h>
#include <qzGlView/qzDropShadowWidget.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>

namespace kv::client::impl {

namespace {
// One button of the position grid: its object name, its cell and the anchor it stands for.
struct AnchorCell {
  const char* name;
  int row;
  int column;
  LegendModel::LegendAnchor anchor;
};
// The eight border positions of the three-by-three grid; the centre stays
// empty.
constexpr std::array<AnchorCell, 8> kAnchorCells{{
    {"topLeftAnchorButton", 0, 0, LegendModel::LegendAnchor(17)},
    {"topAnchorButton", 0, 1, LegendModel::LegendAnchor(33)},
    {"topRightAnchorButton", 0, 2, LegendModel::LegendAnchor(65)},
    {"leftAnchorButton", 1, 0, LegendModel::LegendAnchor(18)},
    {"rightAnchorButton", 1, 2, LegendModel::LegendAnchor(66)},
    {"bottomLeftAnchorButton", 2, 0, LegendModel::LegendAnchor(20)},
    {"bottomAnchorButton", 2, 1, LegendModel::LegendAnchor(36)},
    {"bottomRightAnchorButton", 2, 2, LegendModel::LegendAnchor(68)},
}};

// The selectors match the dynamic property named class, which setupUi sets to anchorButton on each
// grid button. The sheet is set on the enclosing widget and reaches the buttons from there.
constexpr char kAnchorStyle[] =
    ".anchorButton{background-color:rgba(204,204,204,28); padding:8px 12px;border-radius:2px;}\n"
    ".anchorButton:hover{background-color:rgba(204,204,204,38);}\n"
    ".anchorButton:!hover:checked{background-color:\"#4B6896\";}\n"
    ".anchorButton:hover:checked{background-color:\"#5e779e\";}\n"
    ".anchorButton:pressed{background-color:rgba(204,204,204,64);}\n"
    ".anchorButton:disabled,.anchorButton:checked:disabled{background-color:rgba(204,204,204,14); "
    "color:rgba(255,255,255,64);}\n";

// Keeps the alpha, unlike QColor::name: red with alpha 128 becomes rgba(255,0,0,128).
QString ColorStyle(const QColor& color) {
  return QStringLiteral("background-color: rgba(%1,%2,%3,%4);")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}
} // namespace

// Pointers to the controls used after construction. toolsFrame and widget are the two halves that
// getHeader and getContent hand out.
struct LegendToolForm {
  QWidget* toolsFrame = nullptr;
  QWidget* widget = nullptr;
  qz::qzDropShadowWidget* dropShadowFrame = nullptr;
  qz::qzComboBox* itemCombobox = nullptr;
  QCheckBox* displayCheckBox = nullptr;
  QWidget* fontFamilyFrame = nullptr;
  QFontComboBox* fontComboBox = nullptr;
  QWidget* fontSizeFrame = nullptr;
  QSpinBox* fontSizeSpin = nullptr;
  QWidget* fontColorFrame = nullptr;
  QPushButton* textColorButton = nullptr;
  QWidget* backgroundFrame = nullptr;
  QPushButton* backgroundButton = nullptr;
  QWidget* positionFrame = nullptr;
  // Runs parallel to kAnchorCells: button i shows and sets the anchor of entry i, which refresh
  // depends on.
  std::array<QPushButton*, kAnchorCells.size()> anchorButtons{};

  // Builds the header and one row per property. The object names have to match the on_ slots of
  // LegendTool, since connectSlotsByName links them by name alone.
  void setupUi(QWidget* tool) {
    const auto tr = [](const char* text) {
      return QCoreApplication::translate("LegendTool", text);
    };
    tool->setObjectName(QStringLiteral("LegendTool"));
    tool->setStyleSheet(QString());
    tool->setProperty("class", QStringLiteral("defaultBack"));
    auto* layout = MakeLayout<QVBoxLayout>(tool, "verticalLayout", 0, 0);
    MakeToolHeader(tool, toolsFrame, tr("Legend"));
    toolsFrame->setProperty("class", QStringLiteral("sectionHeader"));
    layout->addWidget(toolsFrame);

    widget = MakeNamed<QWidget>(tool, "widget");
    widget->setStyleSheet(QString::fromLatin1(kAnchorStyle));
    auto* widgetLayout = MakeLayout<QVBoxLayout>(widget, "verticalLayout_2", 0, 0);
    dropShadowFrame = MakeNamed<qz::qzDropShadowWidget>(widget, "dropShadowFrame");
    dropShadowFrame->setProperty("class", QStringLiteral("sectionContainer"));
    auto* shadowLayout = MakeLayout<QVBoxLayout>(dropShadowFrame, "verticalLayout_3", 0, 13);
    auto* contentFrame = MakeNamed<QWidget>(dropShadowFrame, "contentFrame");
    contentFrame->setProperty("class", QStringLiteral("defaultBack"));
    auto* rows = MakeLayout<QVBoxLayout>(contentFrame, "verticalLayout_4", 9, 13);

    // Appends the row to the content at once, so the order of the calls is the order on screen,
    // and returns the frame with its layout for the caller to fill.
    const auto row = [&](const char* frameName, const char* labelName, const QString& text) {
      auto* frame = MakeNamed<QWidget>(contentFrame, frameName);
      auto* rowLayout = MakeLayout<QHBoxLayout>(frame, "horizontalLayout", 6, 0);
      AddFixedLabel(frame, rowLayout, labelName, text, 85);
      rows->addWidget(frame);
      return std::pair{frame, rowLayout};
    };
    const auto colorButton = [&](QWidget* frame, QHBoxLayout* rowLayout, const char* name) {
      auto* button = MakeNamed<QPushButton>(frame, name);
      button->setFixedSize(24, 24);
      // A list as class property gives the button two style classes, so rules for either one apply
      // to it.
      button->setProperty("class", QStringList{QStringLiteral("colorButton"), QStringLiteral("tinyColorButton")});
      rowLayout->addWidget(button);
      AddExpandingSpacer(rowLayout);
      return button;
    };

    auto [itemFrame, itemLayout] = row("widget_2", "label_2", tr("Item"));
    itemCombobox = MakeNamed<qz::qzComboBox>(itemFrame, "itemCombobox");
    // The three controls with NoFocus do not take focus from a click or the Tab key. eventFilter
    // tests the focus, so turning the wheel over them scrolls the page instead of changing a
    // value.
    itemCombobox->setFocusPolicy(Qt::NoFocus);
    // These entries carry no item data, which currentItem needs; the constructor replaces them
    // with entries that do.
    for (const char* text : {"Title", "Comments", "Color"}) itemCombobox->addItem(tr(text));
    itemLayout->addWidget(itemCombobox);
    AddExpandingSpacer(itemLayout);

    auto [displayFrame, displayLayout] = row("widget_3", "label_3", tr("Display"));
    displayCheckBox = MakeNamed<QCheckBox>(displayFrame, "displayCheckBox");
    displayCheckBox->setProperty("class", QStringLiteral("switch"));
    displayLayout->addWidget(displayCheckBox);
    AddExpandingSpacer(displayLayout);

    QHBoxLayout* fontLayout = nullptr;
    std::tie(fontFamilyFrame, fontLayout) = row("fontFamilyFrame", "label_4", tr("Font-family"));
    fontComboBox = MakeNamed<QFontComboBox>(fontFamilyFrame, "fontComboBox");
    fontComboBox->setMaximumSize(150, 150);
    fontComboBox->setFocusPolicy(Qt::NoFocus);
    fontLayout->addWidget(fontComboBox);
    AddExpandingSpacer(fontLayout);

    QHBoxLayout* sizeLayout = nullptr;
    std::tie(fontSizeFrame, sizeLayout) = row("fontSizeFrame", "label_5", tr("Font size"));
    fontSizeSpin = MakeNamed<QSpinBox>(fontSizeFrame, "fontSizeSpin");
    // Sizes outside 6 to 256 are clamped when displayed: a stored size of 300 shows as 256.
    fontSizeSpin->setRange(6, 256);
    fontSizeSpin->setSuffix(tr("pt"));
    fontSizeSpin->setStyleSheet(QStringLiteral("font-size:11pt"));
    fontSizeSpin->setFocusPolicy(Qt::NoFocus);
    sizeLayout->addWidget(fontSizeSpin);
    AddExpandingSpacer(sizeLayout);

    QHBoxLayout* textLayout = nullptr;
    std::tie(fontColorFrame, textLayout) = row("fontColorFrame", "label_6", tr("Text color"));
    textColorButton = colorButton(fontColorFrame, textLayout, "textColorButton");

    QHBoxLayout* backLayout = nullptr;
    std::tie(backgroundFrame, backLayout) = row("backgroundFrame", "label_7", tr("Background"));
    backgroundButton = colorButton(backgroundFrame, backLayout, "backgroundButton");

    QHBoxLayout* positionLayout = nullptr;
    std::tie(positionFrame, positionLayout) = row("positionFrame", "label_8", tr("Position"));
    positionLayout->setSpacing(9);
    auto* grid = MakeNamed<QWidget>(positionFrame, "widget_5");
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < kAnchorCells.size(); ++i) {
      auto* button = MakeNamed<QPushButton>(grid, kAnchorCells[i].name);
      button->setFixedSize(14, 14);
      button->setCheckable(true);
      // Auto-exclusive buttons form a group with the siblings under the same parent, so all eight
      // must be children of grid for a click to release the previous one.
      button->setAutoExclusive(true);
      button->setStyleSheet(QString());
      button->setProperty("class", QStringLiteral("anchorButton"));
      gridLayout->addWidget(button, kAnchorCells[i].row, kAnchorCells[i].column);
      anchorButtons[i] = button;
    }
    positionLayout->addWidget(grid);
    AddExpandingSpacer(positionLayout);

    // The expanding spacer takes up the spare height and keeps the rows together at the top.
    rows->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    shadowLayout->addWidget(contentFrame);
    widgetLayout->addWidget(dropShadowFrame);
    layout->addWidget(widget);
  }
};

} // namespace kv::client::impl

namespace kv::client {

using impl::kAnchorCells;

// Sets up the controls and then waits for the context: the active legend is not queried here, so
// the tool has nothing to edit until activeLegendIdChanged arrives. Without services or a context
// that connection is left out.
LegendTool::LegendTool(ServicesInterface* services, const QString& internalName,
                       const QString& name, QWidget* parent, Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      mUi(std::make_unique<impl::LegendToolForm>()), mServices(services) {
  mUi->setupUi(this);
  mUi->dropShadowFrame->setElevationLevel(1);
  {
    const QSignalBlocker blocker(mUi->itemCombobox);
    mUi->itemCombobox->clearCombo();
    // The flag value stored as item data is what currentItem returns, so the order and the
    // translation of the texts do not matter to the rest of the code.
    mUi->itemCombobox->addItem(QCoreApplication::translate("", "Title"),
                               int(LegendModel::LEGEND_TITLE));
    mUi->itemCombobox->addItem(QCoreApplication::translate("", "Comments"),
                               int(LegendModel::LEGEND_DESCRIPTION));
    mUi->itemCombobox->addItem(QCoreApplication::translate("", "Color"),
                               int(LegendModel::LEGEND_COLOR));
    mUi->itemCombobox->setCurrentIndex(0);
  }
  // These are the controls whose value a wheel turn would change; eventFilter handles just these
  // three.
  mUi->itemCombobox->installEventFilter(this);
  mUi->fontComboBox->installEventFilter(this);
  mUi->fontSizeSpin->installEventFilter(this);
  // Must follow setupUi, because it can only connect children that already exist.
  QMetaObject::connectSlotsByName(this);
  if (mServices && mServices->mContext)
    connect(mServices->mContext, &ContextInterface::activeLegendIdChanged, this,
            &LegendTool::onActiveLegendIdChanged);
}

// Defined here because deleting the form through its unique_ptr needs the complete LegendToolForm
// type.
LegendTool::~LegendTool() = default;

QWidget* LegendTool::getHeader() { return mUi->toolsFrame; }
QWidget* LegendTool::getContent() { return mUi->widget; }

// Resolves the container anew from the stored identifier on each call, so no pointer is held
// between events. The result is null without a context, a session or a matching container.
kv::asset::Container* LegendTool::editTaskContainer() {
  if (!mServices || !mServices->mContext) return nullptr;
  const kv::asset::Session* session = mServices->mContext->getSession(false);
  return session ? session->getContainer(mTaskContainerId) : nullptr;
}

// Each edit and each refresh starts here. Null means there is nothing to edit, and the callers
// then return without touching anything.
LegendModel* LegendTool::editLegendModel() {
  kv::asset::Container* container = editTaskContainer();
  return container ? container->getContent<LegendModel>(mLegendId) : nullptr;
}

// Moves the tool from the previous legend to the new one. An identifier that resolves to no legend
// ends after the disconnecting, and the controls then keep what they displayed last.
void LegendTool::onActiveLegendIdChanged(const kv::asset::tContentId& pContentId) {
  // This has to come before the identifiers are overwritten, as editLegendModel still finds the
  // previous legend through them. Otherwise the old model would stay connected and go on
  // triggering refresh, and selecting it again would connect it twice.
  if (LegendModel* old = editLegendModel()) {
    disconnect(old, &LegendModel::configurationChanged, this, &LegendTool::onConfigurationChanged);
    disconnect(old, &LegendModel::parametersChanged, this, &LegendTool::onParametersChanged);
  }
  // The container identifier is taken from the active task at this moment, so both identifiers
  // describe the same selection.
  mTaskContainerId =
      mServices && mServices->mContext ? mServices->mContext->getActiveTaskId() : QByteArray();
  mLegendId = pContentId;
  LegendModel* legend = editLegendModel();
  if (!legend) return;
  connect(legend, &LegendModel::configurationChanged, this, &LegendTool::onConfigurationChanged);
  connect(legend, &LegendModel::parametersChanged, this, &LegendTool::onParametersChanged);
  // The new model has not signalled anything yet, so the controls are filled by calling the
  // handlers directly.
  onConfigurationChanged();
  onParametersChanged();
}

// Without a current item the data is invalid and toInt gives 0, so the result is then no item flag
// at all.
LegendModel::LegendConfiguration LegendTool::currentItem() const {
  return LegendModel::LegendConfiguration(mUi->itemCombobox->currentData(Qt::UserRole).toInt());
}

void LegendTool::onConfigurationChanged() { refresh(); }
void LegendTool::onParametersChanged() { refresh(); }

// Copies the selected item's state from the model into the controls. Each path that changes the
// legend, the item or the model values ends here, so a new control has to be filled here too.
void LegendTool::refresh() {
  LegendModel* legend = editLegendModel();
  if (!legend) return;
  // Showing the legend must not write it: a family that is not installed
  // shows a substitute and a size out of range shows clamped, and neither
  // is the user's choice.
  const QSignalBlocker displayBlocker(mUi->displayCheckBox);
  const QSignalBlocker fontBlocker(mUi->fontComboBox);
  const QSignalBlocker sizeBlocker(mUi->fontSizeSpin);
  const LegendModel::LegendConfiguration item = currentItem();
  const int configuration = int(legend->getLegendConfiguration());
  // Comparing with item, rather than testing for a non-zero result, also gives the right answer
  // for an item made of several bits, where all of them must be set.
  mUi->displayCheckBox->setChecked((configuration & item) == item);
  // The comments can only be switched on or off. Their font, colour and position rows are greyed
  // out and disabled, and getParameters is not called for them.
  const bool editable = item != LegendModel::LEGEND_DESCRIPTION;
  if (!editable) {
    const QString grey = QStringLiteral("background-color: rgba(255,255,255,64);");
    mUi->textColorButton->setStyleSheet(grey);
    mUi->backgroundButton->setStyleSheet(grey);
  } else {
    const LegendModel::Parameters& parameters = legend->getParameters(item);
    mUi->fontComboBox->setCurrentFont(QFont(parameters.fontFamily));
    mUi->fontSizeSpin->setValue(parameters.fontSize);
    mUi->textColorButton->setStyleSheet(impl::ColorStyle(parameters.fontColor));
    mUi->backgroundButton->setStyleSheet(impl::ColorStyle(parameters.backgroundColor));
    // Auto-exclusive buttons refuse to uncheck the checked one directly.
    for (QPushButton* button : mUi->anchorButtons) button->setAutoExclusive(false);
    // At most one button matches. If the stored anchor is none of the eight, all stay unchecked,
    // which is possible only while the exclusivity is off. setChecked does not emit clicked, so
    // these buttons need no signal blocker.
    for (std::size_t i = 0; i < kAnchorCells.size(); ++i)
      mUi->anchorButtons[i]->setChecked(kAnchorCells[i].anchor == parameters.anchors);
    // Switched on again so that the next click by the user releases the previous button.
    for (QPushButton* button : mUi->anchorButtons) button->setAutoExclusive(true);
  }
  for (QWidget* frame : {mUi->fontFamilyFrame, mUi->fontSizeFrame, mUi->fontColorFrame,
                         mUi->backgroundFrame, mUi->positionFrame})
    frame->setEnabled(editable);
}

// Choosing another item changes only what is displayed, not the legend.
void LegendTool::on_itemCombobox_currentIndexChanged(int) { refresh(); }

void LegendTool::on_displayCheckBox_stateChanged(int pState) {
  LegendModel* legend = editLegendModel();
  if (!legend) return;
  QFlags<LegendModel::LegendConfiguration> configuration = legend->getLegendConfiguration();
  const int item = currentItem();
  // Changes only the bits of the current item and keeps the others. For a configuration of 5 and
  // an item value of 2, checking gives 5 | 2 = 7, and unchecking then gives 7 & ~2 = 5.
  const int bits =
      pState == Qt::Checked ? (int(configuration) | item) : (int(configuration) & ~item);
  legend->setLegendConfiguration(QFlags<LegendModel::LegendConfiguration>(bits));
}

// Common path for parameter edits: copy the parameters of the current item, let the caller alter
// the copy, then store it as a whole. Fields the caller does not touch keep their values, and the
// model learns of the edit through setParameters rather than by a silent change.
template <class Change> void LegendTool::editParameters(Change change) {
  LegendModel* legend = editLegendModel();
  if (!legend) return;
  const LegendModel::LegendConfiguration item = currentItem();
  LegendModel::Parameters parameters = legend->getParameters(item);
  change(parameters);
  legend->setParameters(item, parameters);
}

void LegendTool::on_fontComboBox_currentFontChanged(const QFont& font) {
  // Only the family is taken over; the size belongs to fontSizeSpin.
  editParameters([&](LegendModel::Parameters& p) { p.fontFamily = font.family(); });
}

void LegendTool::on_fontSizeSpin_valueChanged(int pValue) {
  editParameters([&](LegendModel::Parameters& p) { p.fontSize = pValue; });
}

QColor LegendTool::chooseColor(const QColor& initial) {
  return qz::ColorDialog::GetColor(initial, false, this);
}

// The pointer to member selects which colour is edited, so both colour buttons share this code.
// The dialog opens with the colour currently stored there.
void LegendTool::editColor(QColor LegendModel::Parameters::*field) {
  if (!editLegendModel()) return;
  editParameters([&](LegendModel::Parameters& p) {
    const QColor chosen = chooseColor(p.*field);
    // An invalid colour means that none was chosen, and the field keeps its value; editParameters
    // then stores an unchanged copy.
    if (chosen.isValid()) p.*field = chosen;
  });
}

void LegendTool::on_textColorButton_clicked() { editColor(&LegendModel::Parameters::fontColor); }
void LegendTool::on_backgroundButton_clicked() {
  editColor(&LegendModel::Parameters::backgroundColor);
}

// Replaces the whole anchor value rather than combining bits, since an item has one position at a
// time.
void LegendTool::setAnchors(LegendModel::LegendAnchor anchor) {
  editParameters([&](LegendModel::Parameters& p) { p.anchors = anchor; });
}

// The indexes follow the order of kAnchorCells, where entry 0 is topLeftAnchorButton. Moving an
// entry there without changing these calls would set a different anchor from the button pressed.
void LegendTool::on_topLeftAnchorButton_clicked() { setAnchors(kAnchorCells[0].anchor); }
void LegendTool::on_topAnchorButton_clicked() { setAnchors(kAnchorCells[1].anchor); }
void LegendTool::on_topRightAnchorButton_clicked() { setAnchors(kAnchorCells[2].anchor); }
void LegendTool::on_leftAnchorButton_clicked() { setAnchors(kAnchorCells[3].anchor); }
void LegendTool::on_rightAnchorButton_clicked() { setAnchors(kAnchorCells[4].anchor); }
void LegendTool::on_bottomLeftAnchorButton_clicked() { setAnchors(kAnchorCells[5].anchor); }
void LegendTool::on_bottomAnchorButton_clicked() { setAnchors(kAnchorCells[6].anchor); }
void LegendTool::on_bottomRightAnchorButton_clicked() { setAnchors(kAnchorCells[7].anchor); }

// Keeps the wheel from changing a value by accident while the user scrolls the panel. Events other
// than wheel events on the three controls go straight to the base class.
bool LegendTool::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel &&
      (watched == mUi->itemCombobox || watched == mUi->fontComboBox ||
       watched == mUi->fontSizeSpin)) {
    // The cast holds because watched has just been compared with three widgets.
    if (!static_cast<QWidget*>(watched)->hasFocus()) {
      // Left to the enclosing widgets, so that a scroll area scrolls.
      event->ignore();
      // Both steps are needed: true keeps the control itself from handling the wheel, and the
      // ignored event is then passed on to its parent.
      return true;
    }
    event->accept();
  }
  return GenericTools::eventFilter(watched, event);
}

} // namespace kv::client
