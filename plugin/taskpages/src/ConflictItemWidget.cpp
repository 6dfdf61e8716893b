/*
 * Fills one row of the conflict dialog, which stands either for a saved version of the task, local
 * or in the cloud, or for a task the server does not have. setTaskVersion and setMissing each
 * store the index and side and then switch between the two parts of the form, so the last call
 * decides what is shown. A click on the action button sends the stored pair out through
 * itemClicked.
 */
#include <LumerisPlugin/ConflictItemWidget.h>

#include "ui_ConflictItemWidget.h"

#include <AppWidgetKit/PlainText.h>
#include <qzGlView/qzQtUtils.h>

#include <QCoreApplication>
#include <QPixmap>

namespace kv::client {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("ConflictItemWidget", text); }

} // namespace

ConflictItemWidget::ConflictItemWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::ConflictItemWidget>()) {
  mForm->setupUi(this);
  // An explicit hide keeps the row invisible when its parent is shown, so whoever fills it must
  // also call show.
  hide();
}

ConflictItemWidget::~ConflictItemWidget() = default;

void ConflictItemWidget::setTaskVersion(std::size_t index,
                                        const asset::ContainerInterface::ContainerRevisionInformation& information,
                                        bool local) {
  mIndex = index;
  mLocal = local;
  const auto& save = information.mLastSave;
  mForm->mLastModified->setText(save.mSaveDate == 0 ? translated("Never saved")
                                                    : qz::qzQtUtils::HumanizeDateTime(save.mSaveDate, true));
  // Names another user's machine gave: shown as they stand.
  plaintext::setLabelText(*mForm->mComputer, QString::fromUtf8(save.mComputerName));
  plaintext::setLabelText(*mForm->mUser, save.mSaveUserName);
  mForm->mAction->setText(local ? translated("UPLOAD TO THE 3DAVAVI CLOUD") : translated("DOWNLOAD TO THIS MACHINE"));
  mForm->mSymbol->setPixmap(QPixmap(local ? QStringLiteral(":/icons/icons/arrow_up_with_leading.png")
                                          : QStringLiteral(":/icons/icons/arrow_down_with_leading.png")));
  // Both parts are switched each time because a row can be reused: one that last showed a missing
  // task would otherwise keep that message.
  mForm->deleted->hide();
  mForm->exists->show();
}

void ConflictItemWidget::setMissing(std::size_t index, bool deleted) {
  mIndex = index;
  mLocal = false;
  mForm->deleted->setText(deleted ? translated("This task was deleted from this server")
                                  : translated("This task is not available on this server"));
  mForm->deleted->show();
  mForm->exists->hide();
}

void ConflictItemWidget::on_mAction_clicked() { emit itemClicked(mIndex, mLocal); }

} // namespace kv::client
