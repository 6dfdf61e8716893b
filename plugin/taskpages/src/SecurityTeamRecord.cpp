/*
 * Shows one team's rights on a container and writes changes at once into the descriptor it was
 * given by pointer, which must outlive the row. The combo box and the read and write buttons lead
 * to the same value, a bit mask of 1 for read and 2 for write. The team name is shortened to the
 * label's width, again after resizes.
 */
#include <LumerisPlugin/SecurityTeamRecord.h>

#include "ui_SecurityTeamRecord.h"

#include <AppWidgetKit/PlainText.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QTimer>

#include <cassert>

namespace kv::client {

namespace {

constexpr int kRead = 1;
constexpr int kWrite = 2;

} // namespace

SecurityTeamRecord::SecurityTeamRecord(bool editable, const tTeam& team,
                                       asset::Container::SecurityDescriptor* descriptor,
                                       QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::SecurityTeamRecord>()),
      mRecord{team, descriptor, team.first.toUtf8()} {
  assert(descriptor);
  mUi->setupUi(this);
  // Team names come from the directory server: one that looks like markup
  // is shown as the text it is.
  mUi->label->setToolTip(plaintext::forAutoFormat(team.second));

  const int rights = descriptor->getTeamAccessRights(mRecord.mTeamId);
  {
    // Filling an empty combo box selects entry 0. Unblocked, that would reach
    // on_comboBox_currentIndexChanged and store 0 over the team's rights.
    const QSignalBlocker blocked(mUi->comboBox);
    QStringList entries{QCoreApplication::translate("", "No rights"),
                        QCoreApplication::translate("", "Can view")};
    if (editable) entries << QCoreApplication::translate("", "Can edit");
    mUi->comboBox->insertItems(0, entries);
    // The descriptor answers a writer with the write bit alone: a team that
    // may write may view too.
    int entry = 0;
    if (editable && (rights & kWrite))
      entry = 2;
    else if (rights & (kRead | kWrite))
      entry = 1;
    mUi->comboBox->setCurrentIndex(entry);
  }

  mUi->widget->hide();
  // The button slots write the rights back: a writer ends with 3.
  mUi->readButton->setChecked(rights & kRead);
  mUi->writeButton->setChecked(rights & kWrite);
  mUi->writeButton->setVisible(editable);

  plaintext::setLabelText(*mUi->label,
                          mUi->label->fontMetrics().elidedText(team.second, Qt::ElideRight, mUi->label->width()));
}

SecurityTeamRecord::~SecurityTeamRecord() = default;

void SecurityTeamRecord::on_readButton_toggled(bool checked) {
  // Writing needs reading, so dropping read drops write too. setChecked emits nothing when the
  // state stays the same, which ends the exchange between the two toggle slots.
  if (!checked) mUi->writeButton->setChecked(false);
  storeButtonRights();
}

void SecurityTeamRecord::on_writeButton_toggled(bool checked) {
  if (checked) mUi->readButton->setChecked(true);
  storeButtonRights();
}

void SecurityTeamRecord::storeButtonRights() {
  const int rights = (mUi->readButton->isChecked() ? kRead : 0) +
                     (mUi->writeButton->isChecked() ? kWrite : 0);
  mRecord.mDescriptor->setTeamAccessRights(mRecord.mTeamId, rights);
}

void SecurityTeamRecord::on_comboBox_currentIndexChanged(int index) {
  // Indexed by combo entry: entry 2 gives 1 | 2 = 3. An index of -1, no selection, is ignored.
  static constexpr int kRightsByEntry[] = {0, kRead, kRead | kWrite};
  if (index < 0 || index > 2) return;
  mRecord.mDescriptor->setTeamAccessRights(mRecord.mTeamId, kRightsByEntry[index]);
}

void SecurityTeamRecord::resizeEvent(QResizeEvent* event) {
  if (!mRecord.mElisionPending) {
    mRecord.mElisionPending = true;
    // A burst of resizes costs one pass, which runs from the event loop after the current resize
    // has been handled.
    QTimer::singleShot(0, this, &SecurityTeamRecord::elideText);
  }
  QWidget::resizeEvent(event);
}

void SecurityTeamRecord::elideText() {
  // Starts from the full name, not from the label's text, so a widened row can show more of it
  // again.
  plaintext::setLabelText(*mUi->label, mUi->label->fontMetrics().elidedText(mRecord.mTeam.second, Qt::ElideRight,
                                                                            mUi->label->width()));
  mRecord.mElisionPending = false;
}

} // namespace kv::client
