/*
 * Builds the common frame of an export settings tab, a profile selector with remove, add and
 * duplicate buttons, and keeps it in step with the list of profile models. Row i of the combo
 * always stands for entry i of mProfilModels, and selectedProfil relies on that. Selecting a row
 * shows its profile through the subclass's showProfil, and an edit returns through
 * applyModification to writeProfil. Subclasses add their sections in their constructor and then
 * call finishForm. New profiles go to the manager as a map and enter the tab through
 * appendProfilModel.
 */
#include <LumerisTasks/ExportSettingTabBase.h>

#include <LumerisTasks/ExportProfilOrder.h>

#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/ExportServicesInterface.h>
#include <qzGlView/qzComboBox.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kv::client {

namespace {

// For texts marked under the shared context rather than mTexts.mContext. Lookup needs the same
// context as the marking, so the two are not interchangeable.
QString Translated(const char* text) { return QCoreApplication::translate("", text); }

template <class T> T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

template <class T> T* NamedLayout(QWidget* owner, const char* name, int spacing, int margins) {
  // Constructing the layout with its owner installs it on that widget, so call this once per
  // widget.
  auto* layout = new T(owner);
  layout->setObjectName(QLatin1String(name));
  layout->setSpacing(spacing);
  layout->setContentsMargins(margins, margins, margins, margins);
  return layout;
}

QPushButton* IconButton(QWidget* parent, const char* name, const QString& icon,
                        const QString& disabledIcon = QString()) {
  auto* button = Named<QPushButton>(parent, name);
  button->setFixedSize(32, 32);
  button->setIconSize(QSize(20, 20));
  button->setProperty("class", QStringLiteral("iconButton"));
  QIcon picture;
  picture.addFile(icon, QSize(), QIcon::Normal, QIcon::Off);
  // Without a picture of its own for the disabled state, QIcon derives one from the normal
  // picture.
  if (!disabledIcon.isEmpty()) picture.addFile(disabledIcon, QSize(), QIcon::Disabled, QIcon::Off);
  button->setIcon(picture);
  return button;
}

} // namespace

ExportSettingTabBase::ExportSettingTabBase(const QString& profilType, const Texts& texts,
                                           kal::qzDMIApplication* application,
                                           ExportServicesInterface* exportServices, QWidget* parent,
                                           Qt::WindowFlags flags)
    : ExportSettingsTabInterface(application, exportServices, parent, flags),
      mProfilType(profilType), mTexts(texts) {
  setProperty("class", QStringLiteral("defaultBack"));
  setWindowTitle(QCoreApplication::translate(mTexts.mContext, mTexts.mWindowTitle));
  mLayout = NamedLayout<QVBoxLayout>(this, "verticalLayout", 9, 0);

  auto* bar = Named<QWidget>(this, "profilFrame");
  auto* barLayout = NamedLayout<QHBoxLayout>(bar, "horizontalLayout", 0, 0);
  auto* spacer = Named<QWidget>(bar, "widget_4");
  spacer->setFixedSize(82, 32);
  barLayout->addWidget(spacer);
  barLayout->addStretch();
  auto* profile = Named<QWidget>(bar, "widget_6");
  profile->setProperty("class", QStringLiteral("sectionContainer"));
  profile->setMinimumWidth(450);
  auto* profileLayout = NamedLayout<QHBoxLayout>(profile, "horizontalLayout_2", 24, 18);
  auto* label = Named<QLabel>(profile, "label_5");
  label->setText(QCoreApplication::translate(mTexts.mContext, "Profile"));
  profileLayout->addWidget(label);
  // The object names of this combo and of the three buttons are part of the wiring: finishForm
  // matches them with slots such as on_profileCombo_currentIndexChanged. Renaming one side alone
  // disconnects it.
  mProfileCombo = Named<qz::qzComboBox>(profile, "profileCombo");
  mProfileCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  profileLayout->addWidget(mProfileCombo);
  barLayout->addWidget(profile);
  barLayout->addStretch();
  auto* buttons = Named<QWidget>(bar, "widget_7");
  // The width is fixed so that the bar does not shift when the remove button is hidden. Three
  // buttons of 32 take 96 of the 114, and the leading stretch keeps them at the right edge.
  buttons->setFixedWidth(114);
  auto* buttonsLayout = NamedLayout<QHBoxLayout>(buttons, "horizontalLayout_3", 0, 0);
  buttonsLayout->addStretch();
  mRemoveButton =
      IconButton(buttons, "removeProfilButton", QStringLiteral(":/icons/icons/minus.png"),
                 QStringLiteral(":/icons/icons/minus_disabled.png"));
  mRemoveButton->setToolTip(QCoreApplication::translate(mTexts.mContext, "Remove profile"));
  auto* add = IconButton(buttons, "addProfilButton", QStringLiteral(":/icons/icons/new.png"));
  add->setToolTip(QCoreApplication::translate(mTexts.mContext, mTexts.mAdd));
  auto* duplicate =
      IconButton(buttons, "duplicateProfilButton", QStringLiteral(":/icons/icons/copy.png"));
  duplicate->setToolTip(QCoreApplication::translate(mTexts.mContext, mTexts.mDuplicate));
  for (QPushButton* button : {mRemoveButton, add, duplicate}) buttonsLayout->addWidget(button);
  barLayout->addWidget(buttons);
  mLayout->addWidget(bar);

  // Lets a subclass report an edit by emitting its own stateChanged, besides connecting its panels
  // directly.
  connect(this, &ExportSettingsTabInterface::stateChanged, this,
          &ExportSettingTabBase::applyModification);
}

ExportSettingTabBase::~ExportSettingTabBase() = default;

// Appends a titled section with a format combo and hands the combo back through the reference. The
// section starts hidden, so the caller must show the returned frame when it applies. Call it
// before finishForm, or the section lands below the stretch and its combo misses the connection by
// name.
QWidget* ExportSettingTabBase::addFormatSection(const QString& header, qz::qzComboBox*& combo) {
  auto* frame = Named<QWidget>(this, "presentationFrame");
  auto* frameLayout = NamedLayout<QVBoxLayout>(frame, "verticalLayout_2", 0, 0);
  auto* headerWidget = Named<QWidget>(frame, "presentationHeader");
  headerWidget->setProperty("class", QStringLiteral("sectionHeader"));
  auto* headerLayout = NamedLayout<QHBoxLayout>(headerWidget, "horizontalLayout_4", 0, 0);
  auto* title = Named<QLabel>(headerWidget, "label_7");
  title->setText(header);
  headerLayout->addWidget(title);
  frameLayout->addWidget(headerWidget);
  auto* container = Named<QWidget>(frame, "presentationContainer");
  container->setProperty("class", QStringLiteral("sectionContainer"));
  auto* row = NamedLayout<QHBoxLayout>(container, "horizontalLayout_5", 9, 13);
  auto* label = Named<QLabel>(container, "label_6");
  label->setText(QCoreApplication::translate(mTexts.mContext, "Format"));
  label->setFixedWidth(150);
  row->addWidget(label);
  combo = Named<qz::qzComboBox>(container, "formatComboBox");
  combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  row->addWidget(combo);
  frameLayout->addWidget(container);
  mLayout->addWidget(frame);
  frame->hide();
  return frame;
}

void ExportSettingTabBase::finishForm() {
  mLayout->addStretch();
  // Run from the subclass constructor rather than the base one: only then do all children exist
  // and does the meta-object include the subclass's slots. A second call would connect the slots
  // twice.
  QMetaObject::connectSlotsByName(this);
}

void ExportSettingTabBase::appendProfilModel(ExportProfilModelInterface* profile) {
  // Profiles of other types are ignored. This check is also what lets writeProfil cast the
  // selected profile without testing it.
  if (!profile || profile->getProfilType() != mProfilType) return;
  mProfilModels.push_back(profile);
  ExportProfilOrder::Sort(mProfilModels);
  // The entry goes where the profile landed, rather than being sorted in
  // by the combo: the combo orders equal lower-cased names as it likes and
  // re-selects by text, which could part it from the list.
  const int at =
      int(std::find(mProfilModels.begin(), mProfilModels.end(), profile) - mProfilModels.begin());
  // The request is used up by one profile. It is cleared before the combo changes, since those
  // changes run slots at once.
  const bool select = mSelectAppendedProfil;
  mSelectAppendedProfil = false;
  // The list already holds the profile here, because inserting can move the current row and run
  // on_profileCombo_currentIndexChanged immediately. If row 1 is shown and the new profile lands
  // at 1, the shown one moves to row 2 in both list and combo.
  mProfileCombo->insertItems(at, QStringList{profile->getProfilName()});
  if (select) mProfileCombo->setCurrentIndex(at);
  // A new user profile can make the shown one removable.
  else if (const ExportProfilModelInterface* shown = selectedProfil())
    updateRemoveButton(*shown);
}

void ExportSettingTabBase::applyModel(const ExportProfilModelInterface& profile) {
  if (profile.getProfilType() != mProfilType) return;
  const bool readOnly = profile.getReadOnly();
  // Filling the panels makes them emit stateChanged as if the user had typed. The flag makes
  // applyModification ignore that; otherwise a half-filled form would be written into the selected
  // profile.
  mShowing = true;
  showProfil(profile);
  setPanelsEnabled(!readOnly);
  mShowing = false;
  updateRemoveButton(profile);
}

// Hides the button for a read-only profile and disables it for the only writable one. With one
// read-only and one user profile, showing the user profile finds no other writable entry, so the
// button is disabled and its tooltip says why. A second user profile enables it.
void ExportSettingTabBase::updateRemoveButton(const ExportProfilModelInterface& shown) {
  const bool readOnly = shown.getReadOnly();
  if (!readOnly) {
    // Another user profile is another object: a copy saved under the same
    // name and settings counts, or neither of the two could ever go.
    const bool last = std::none_of(mProfilModels.begin(), mProfilModels.end(),
                                   [&](const ExportProfilModelInterface* other) {
                                     return other != &shown && !other->getReadOnly();
                                   });
    mRemoveButton->setEnabled(!last);
    mRemoveButton->setToolTip(Translated(last ? mTexts.mRemoveLast : mTexts.mRemove));
  }
  mRemoveButton->setVisible(!readOnly);
}

void ExportSettingTabBase::applyModification() {
  if (mShowing) return;
  ExportProfilModelInterface* profile = selectedProfil();
  if (!profile) return;
  // A read-only profile is never written, but it can still become the manager's current one below.
  if (!profile->getReadOnly()) writeProfil(*profile);
  if (ExportProfilManager* profiles = manager())
    profiles->setCurrentProfilModel(mProfilType, profile);
}

void ExportSettingTabBase::clearProfilModels() {
  // The combo is emptied before the list, so no row outlives its model, and silently, so no slot
  // runs in between. Restoring the previous state instead of passing false respects a block set by
  // a caller.
  const bool blocked = mProfileCombo->blockSignals(true);
  mProfileCombo->clear();
  mProfileCombo->blockSignals(blocked);
  ExportSettingsTabInterface::clearProfilModels();
  // The first profile of the next filling gets selected.
  mSelectAppendedProfil = true;
}

QString ExportSettingTabBase::getTabButtonName() const {
  return QCoreApplication::translate(mTexts.mContext, mTexts.mTabButton);
}

void ExportSettingTabBase::on_profileCombo_currentIndexChanged(int index) {
  // The combo reports -1 when it becomes empty.
  if (index < 0 || index >= int(mProfilModels.size())) return;
  applyModel(*mProfilModels[index]);
}

void ExportSettingTabBase::on_addProfilButton_clicked() { createProfil(nullptr); }

void ExportSettingTabBase::on_duplicateProfilButton_clicked() {
  if (const ExportProfilModelInterface* source = selectedProfil()) createProfil(source);
}

void ExportSettingTabBase::on_removeProfilButton_clicked() {
  const int index = mProfileCombo->currentIndex();
  ExportProfilModelInterface* profile = selectedProfil();
  ExportProfilManager* profiles = manager();
  // The manager has the last word: if it refuses the removal, list, combo and object stay as they
  // are.
  if (!profile || !profiles || !profiles->removeProfil(profile)) return;
  // The list first: the combo shows its new entry as soon as it drops one.
  mProfilModels.erase(mProfilModels.begin() + index);
  // The row that takes its place is shown during this call. Removing row 2 of three leaves rows 0
  // and 1 and selects row 1.
  mProfileCombo->removeItem(index);
  // Deleted last, when neither the list nor the combo refers to it any more.
  delete profile;
  // Null when the removed profile was the only one; the manager's current profile is then not set
  // here.
  if (ExportProfilModelInterface* shown = selectedProfil())
    profiles->setCurrentProfilModel(mProfilType, shown);
}

ExportProfilModelInterface* ExportSettingTabBase::selectedProfil() const {
  const int index = mProfileCombo->currentIndex();
  return index >= 0 && index < int(mProfilModels.size()) ? mProfilModels[index] : nullptr;
}

ExportProfilManager* ExportSettingTabBase::manager() const {
  return mExportServices ? mExportServices->editExportProfilManager() : nullptr;
}

// Creates a user profile, empty or copied from source. The local model only serves to build the
// map handed to the manager and is destroyed on return, so it must not be put in the list.
void ExportSettingTabBase::createProfil(const ExportProfilModelInterface* source) {
  const QString name =
      QInputDialog::getText(this, Translated(mTexts.mDialogTitle), Translated("Enter a name:"),
                            QLineEdit::Normal, QString());
  ExportProfilManager* profiles = manager();
  // A cancelled dialog returns an empty name too, so both cases end here.
  if (name.isEmpty() || !profiles) return;
  std::unique_ptr<ExportProfilModelInterface> profile(newProfil());
  if (source) profile->fromQVariantMap(source->toQVariantMap());
  // Name and flag are set after the copy, so that nothing taken from the source overrides them. A
  // duplicate of a read-only profile is thus editable.
  profile->setProfileName(name);
  profile->setReadOnly(false);
  // Raised before the call, so that appendProfilModel finds it set if the manager reports the new
  // profile at once.
  mSelectAppendedProfil = true;
  profiles->appendProfil(profile->toQVariantMap(), false);
}

} // namespace kv::client
