/*
 * Pops up a narrow column of colour buttons and writes the chosen state to one object group
 * through UpdateAction. setObjectGroupId names the target and must come before a choice can have
 * any effect; popup then adapts the rows to the current state and shows the window. Except for the
 * current-state button, which just closes the menu, the click handlers lead to applyColor or
 * triggerUpdate. Base colour mode writes the single property baseColor, the other mode writes
 * color and visualState. The preferred colours are kept in mPreferredColors and stored in the
 * settings as one text.
 */
#include <LumerisWidgets/VisualStateMenu.h>

#include "ServicesActions.h"

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include <qzGlView/qzColorDialog.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

namespace kv::client {

namespace {

// The value under this key is a single string with the colours joined by semicolons.
const QString cPreferredColorKey = QStringLiteral("preferredColor");
constexpr int cWidth = 38;
const QStringList cBaseClasses{QStringLiteral("colorButton"), QStringLiteral("tinyColorButton")};

QStringList WithClass(const char* extra) {
  return cBaseClasses + QStringList{QString::fromLatin1(extra)};
}

QString BackgroundStyle(const QString& colorName) {
  return QStringLiteral("background-color:%1;").arg(colorName);
}

} // namespace

// The handlers and updateColorButtons index the preferred colours directly, so the list must never
// hold fewer entries than there are colour buttons.
VisualStateMenu::VisualStateMenu(ServicesInterface* services, bool showGhostEntry,
                                 QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Popup),
      mServices(services),
      mPreferredColors{QStringLiteral("#3BA1BF"), QStringLiteral("#7F2743"),
                       QStringLiteral("#4A49B2"), QStringLiteral("#65591F")},
      mShowGhostEntry(showGhostEntry) {
  setObjectName(QStringLiteral("VisualStateMenu"));
  setProperty("class", QStringLiteral("defaultBack"));
  setWindowTitle(QCoreApplication::translate("VisualStateMenu", "Visual State Menu"));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("mainLayout"));
  layout->setSpacing(4);
  layout->setContentsMargins(6, 6, 6, 6);
  // Lets the window shrink and grow with its layout as popup hides and shows rows.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The order of the addRow calls is the order on screen, with the current state on top.
  mCurrentButton = addRow("currentStateFrame", "currentButton", WithClass("removeColorButton"));
  addRow("ghostStateFrame", "ghostButton", WithClass("ghostColorButton"));
  addRow("unsetColorFrame", "unsetColorButton", WithClass("removeColorButton"));
  // connectSlotsByName matches the button names with the on_colorN slots, and the row index is
  // also the index into mPreferredColors.
  static const char* const cColorRows[4][2] = {{"color1Frame", "color1Button"},
                                               {"color2Frame", "color2Button"},
                                               {"color3Frame", "color3Button"},
                                               {"color4Frame", "color4Button"}};
  for (std::size_t i = 0; i < mColorButtons.size(); ++i)
    mColorButtons[i] = addRow(cColorRows[i][0], cColorRows[i][1], cBaseClasses);
  QPushButton* newColor = addRow("newColorFrame", "newColorButton", cBaseClasses);
  newColor->setIcon(QIcon(QStringLiteral(":/icons/icons/new.png")));
  newColor->setIconSize(QSize(16, 16));

  QMetaObject::connectSlotsByName(this);
  setMinimumWidth(cWidth);
  setMaximumWidth(cWidth);
  updateColorButtons();
}

VisualStateMenu::~VisualStateMenu() = default;

// Wraps the button in a frame of its own, so that a whole row can be hidden through the frame.
// Needs the main layout to be installed already.
QPushButton* VisualStateMenu::addRow(const char* frameName, const char* buttonName,
                                     const QStringList& classes) {
  auto* frame = new QWidget(this);
  frame->setObjectName(QString::fromLatin1(frameName));
  frame->setMinimumHeight(32);
  auto* row = new QHBoxLayout(frame);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  auto* button = new QPushButton(frame);
  button->setObjectName(QString::fromLatin1(buttonName));
  button->setFixedSize(24, 24);
  button->setProperty("class", classes);
  row->addWidget(button);
  row->addStretch();
  layout()->addWidget(frame);
  return button;
}

// Only stores the ids. The container is looked up at the time of a choice, so one that has gone by
// then is not held here.
void VisualStateMenu::setObjectGroupId(kv::asset::Session* session,
                                       const QByteArray& taskContainerId,
                                       const QByteArray& contentId, bool baseColorMode) {
  mSession = session;
  mTaskContainerId = taskContainerId;
  mObjectGroupId = contentId;
  mBaseColorMode = baseColorMode;
}

void VisualStateMenu::updateColorButtons() {
  for (std::size_t i = 0; i < mColorButtons.size(); ++i)
    mColorButtons[i]->setStyleSheet(BackgroundStyle(mPreferredColors.at(static_cast<int>(i))));
}

// Reads the preferred colours again on each opening, so a colour added through another menu with
// the same settings shows up here too.
void VisualStateMenu::popup(const QPoint& globalPosition, int visualState, const QColor& color) {
  QSettings* settings = mServices && mServices->mCommonServices
                            ? mServices->mCommonServices->getSettings()
                            : nullptr;
  if (settings) {
    const QStringList stored = settings->value(cPreferredColorKey, QString())
                                   .toString()
                                   .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A hand-written list shorter than ours would leave colour rows empty.
    if (!stored.isEmpty() && stored.size() >= mPreferredColors.size()) mPreferredColors = stored;
  }
  updateColorButtons();

  // State 3 with an invalid colour cannot be painted and is treated like state 1 below.
  const bool colored = visualState == 3 && color.isValid();
  QStringList classes;
  QString style;
  bool unsetShown = true;
  bool ghostShown = mShowGhostEntry;
  if (visualState == 1 || (visualState == 3 && !colored)) {
    classes = WithClass("removeColorButton");
    // The state already in force is not offered a second time; the ghost and colour rows follow
    // the same rule.
    unsetShown = false;
  } else if (visualState == 2) {
    classes = WithClass("ghostColorButton");
    ghostShown = false;
  } else if (colored) {
    classes = cBaseClasses;
    style = BackgroundStyle(color.name());
  }
  mCurrentButton->setProperty("class", classes);
  mCurrentButton->setStyleSheet(style);
  mCurrentButton->setFixedSize(24, 24);
  mCurrentButton->setIcon(QIcon());
  // Qt does not restyle a widget when a dynamic property changes; without this pair the button
  // would keep the look of its former class.
  QApplication::style()->unpolish(mCurrentButton);
  QApplication::style()->polish(mCurrentButton);
  // The frames are found by the names given in the constructor and used without a check, so both
  // places must be renamed together.
  findChild<QWidget*>(QStringLiteral("unsetColorFrame"))->setVisible(unsetShown);
  findChild<QWidget*>(QStringLiteral("ghostStateFrame"))->setVisible(ghostShown);
  for (std::size_t i = 0; i < mColorButtons.size(); ++i) {
    const bool offered =
        !colored || color.name().compare(mPreferredColors.at(static_cast<int>(i)),
                                         Qt::CaseInsensitive) != 0;
    mColorButtons[i]->parentWidget()->setVisible(offered);
  }

  // Shifts the window so that the given point falls on the current-state button at the top.
  QPoint position = globalPosition - QPoint(17, 21);
  QScreen* screen = QGuiApplication::screenAt(globalPosition);
  // screenAt() returns null for a point outside every screen.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const int bottom = screen->availableGeometry().height();
    // Measured after the rows were hidden or shown, as that changes the height. With 1080
    // available, y = 900 and a height of 250 the excess is 900 + 250 + 32 - 1080 = 102, and the
    // window moves up to 798.
    const int excess = position.y() + sizeHint().height() + 32 - bottom;
    if (excess > 0) position.ry() -= excess;
  }
  move(position);
  show();
}

// Null until a session has been set; the handlers then close the menu without writing anything.
kv::asset::Container* VisualStateMenu::taskContainer() const {
  return mSession ? mSession->getContainer(mTaskContainerId) : nullptr;
}

void VisualStateMenu::triggerUpdate(kv::asset::Container* container, const char* property,
                                    const QVariant& value) {
  auto* update = widgets::FindAction<UpdateAction>(mServices, "UpdateAction");
  if (!update) return;
  update->setData(container, mObjectGroupId, property, value, true, nullptr);
  update->trigger();
}

// An empty name means no colour. The macro joins the two updates of a layer into one undo step.
void VisualStateMenu::applyColor(const QString& colorName) {
  kv::asset::Container* container = taskContainer();
  kal::kalActionManager* manager = widgets::ActionManager(mServices);
  // Checked before the macro opens: a macro left open would swallow every
  // later undo step.
  if (container && widgets::FindAction<UpdateAction>(mServices, "UpdateAction")) {
    manager->beginCommandMacro(QCoreApplication::translate("", "Change object group color"));
    if (mBaseColorMode) {
      // Unset is written as transparent, whose alpha of 0 is what VisibilityTool reads as no base
      // colour.
      const QColor base = colorName.isEmpty() ? QColor(Qt::transparent) : QColor(colorName);
      triggerUpdate(container, "baseColor", base);
    } else {
      // For "#7F2743" this writes the colour and state 3; for an empty name it writes an invalid
      // colour and state 1.
      triggerUpdate(container, "color", colorName.isEmpty() ? QColor() : QColor(colorName));
      triggerUpdate(container, "visualState", colorName.isEmpty() ? 1 : 3);
    }
    manager->endCommandMacro();
  }
  hide();
}

QColor VisualStateMenu::askNewColor(const QColor& initial) {
  return qz::ColorDialog::GetColor(initial, false, nullptr);
}

void VisualStateMenu::on_currentButton_clicked() { hide(); }

// Changes the state alone and leaves the colour property as it is, so one update without a macro
// is enough.
void VisualStateMenu::on_ghostButton_clicked() {
  kv::asset::Container* container = taskContainer();
  if (container) triggerUpdate(container, "visualState", 2);
  hide();
}

void VisualStateMenu::on_unsetColorButton_clicked() { applyColor(QString()); }
void VisualStateMenu::on_color1Button_clicked() { applyColor(mPreferredColors.at(0)); }
void VisualStateMenu::on_color2Button_clicked() { applyColor(mPreferredColors.at(1)); }
void VisualStateMenu::on_color3Button_clicked() { applyColor(mPreferredColors.at(2)); }
void VisualStateMenu::on_color4Button_clicked() { applyColor(mPreferredColors.at(3)); }

void VisualStateMenu::on_newColorButton_clicked() {
  const QColor first(mPreferredColors.at(0));
  const QColor chosen = askNewColor(first);
  // An invalid colour counts as no choice, and picking the first preferred colour again changes
  // nothing either; in both cases the menu just closes.
  if (chosen.isValid() && chosen != first) {
    // The new colour goes to the front and the last one drops out, so the length stays the same: A
    // B C D becomes N A B C.
    mPreferredColors.insert(0, chosen.name());
    mPreferredColors.removeLast();
    if (QSettings* settings = mServices && mServices->mCommonServices
                                  ? mServices->mCommonServices->getSettings()
                                  : nullptr)
      settings->setValue(cPreferredColorKey, mPreferredColors.join(QLatin1Char(';')));
    updateColorButtons();
    applyColor(chosen.name());
  }
  hide();
}

} // namespace kv::client
