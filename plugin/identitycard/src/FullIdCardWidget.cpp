#include <LumerisPlugin/FullIdCardWidget.h>

#include <QLabel>
#include <QVBoxLayout>

namespace kv::client {

FullIdCardWidget::FullIdCardWidget(kal::qzDMIApplication*, QWidget* parent)
    : QWidget(parent), mMessage(new QLabel(this)) {
  setObjectName(QStringLiteral("fullIdCardWidget"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mMessage);
  mMessage->hide();
}

FullIdCardWidget::~FullIdCardWidget() = default;

void FullIdCardWidget::setOtherTaskActive(bool active) { mOtherTaskActive = active; }

void FullIdCardWidget::showMessage(const QString& text) {
  mWaiting = false;
  mMessage->setText(text);
  showMessageFrame(true);
}

void FullIdCardWidget::showMessageFrame(bool show) {
  mMessageShown = show;
  mMessage->setVisible(show);
}

QString FullIdCardWidget::getMessage() const { return mMessage->text(); }

void FullIdCardWidget::startWaiting() {
  mMessage->setText(tr("Loading..."));
  showMessageFrame(true);
  mWaiting = true;
}

void FullIdCardWidget::setBranchCount(unsigned selectedBranch, std::size_t branchCount) {
  mSelectedBranch = selectedBranch;
  mBranchCount = branchCount;
}

void FullIdCardWidget::setIdCards(const std::vector<tIdCard>& cards, bool) {
  mIdCards = cards;
  mWaiting = false;
  showMessageFrame(false);
}

void FullIdCardWidget::showLevel(int level, bool, bool) { mShownLevel = level; }

} // namespace kv::client
