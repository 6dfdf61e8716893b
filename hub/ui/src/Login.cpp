#include <LumerisHubTray/Login.h>

#include "ui_Login.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/DirectoryItemWidget.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/LoginRegisterAccount.h>
#include <LumerisHubTray/UsersHandler.h>

#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzMovableObject.h>

#include <QCoreApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QWheelEvent>

namespace kv {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("", text); }

const QString kLastAccount = QStringLiteral("lastAccount");

} // namespace

Login::Login(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::Login>()), mHandler(handler),
      mController(controller), mMover(std::make_unique<qz::qzMovableObject>()) {
  mUi->setupUi(this);
  mMover->setAnchorObject(mUi->headerFrame, parent);
  UsersHandler* users = mController->usersHandler();
  mRegisterDialog = new LoginRegisterAccount(users, this);
  mRegisterDialog->hide();

  connect(mRegisterDialog, &LoginRegisterAccount::tryConnect, this, &Login::onStartConnection);
  connect(mRegisterDialog, &LoginRegisterAccount::registerDirectory, this,
          &Login::onRegisterDirectory);
  connect(mHandler, &ConnectionHandler::clientConnected, this, &Login::onErrorMessageAdded,
          Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::downloadClientSignal, this, &Login::onUpdateClientSignal,
          Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::stateChanged, this, &Login::onStateChanged,
          Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::loggedOff, this, &Login::onLoggedOff,
          Qt::QueuedConnection);
  connect(users->directoryDatabase(), &DirectoryDatabase::directoryAdded, this,
          &Login::onDirectoryAdded);
  connect(users->directoryDatabase(), &DirectoryDatabase::directoryRemoved, this,
          &Login::onDirectoryRemoved);
  connect(mController, &HubController::showErrorMessage, this, &Login::showErrorMessage);
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &Login::onScrollValueChanged);
  connect(bar, &QScrollBar::rangeChanged, this, &Login::onScrollRangeChanged);

  mUi->scrollArea->viewport()->installEventFilter(this);
  mUi->scrollArea->installEventFilter(this);
  mUi->scrollLeftButton->hide();
  mUi->scrollRightButton->hide();
  onScrollValueChanged();
  Q_EMIT stopWait();
  mUi->errorLabel->clear();
  mUi->errorLabel->hide();
  initializeUsers();
  updateEmptyState();
}

Login::~Login() {
  for (DirectoryItemWidget* widget : mItemWidgets) delete widget;
}

QString Login::errorMessage() const { return mUi->errorLabel->text(); }

std::vector<DirectoryItemWidget*> Login::rowOrder() const {
  std::vector<DirectoryItemWidget*> row;
  for (int i = 0; i < mUi->contentLayout->count(); ++i)
    if (auto* widget = qobject_cast<DirectoryItemWidget*>(mUi->contentLayout->itemAt(i)->widget()))
      row.push_back(widget);
  return row;
}

QString Login::lastAccount() const {
  QSettings* settings = mController->settings();
  return settings ? settings->value(kLastAccount).toString() : QString();
}

void Login::addItemWidget(const DirectoryItem& item) {
  auto* widget = new DirectoryItemWidget(mHandler, nullptr);
  widget->setDirectoryItem(item);
  QBoxLayout* row = mUi->contentLayout;
  if (item.isLocal() || row->count() == 0)
    row->addWidget(widget);
  else
    row->insertWidget(row->count() - 1, widget);
  connect(widget, &DirectoryItemWidget::clicked, this, &Login::onDirectoryItemClicked);
  mItemWidgets.push_back(widget);
  updateEmptyState();
}

void Login::initializeUsers() {
  for (const DirectoryItem* item :
       mController->usersHandler()->directoryDatabase()->getDirectories())
    addItemWidget(*item);
  mUi->backButton->hide();
  mUi->deleteAccountButtton->setVisible(mItemWidgets.size() >= 2);
  const QString last = lastAccount();
  if (last.isEmpty()) return;
  for (DirectoryItemWidget* widget : mItemWidgets)
    if (widget->directoryItem().id() == last) widget->setFocus(Qt::OtherFocusReason);
}

void Login::updateEmptyState() {
  UsersHandler* users = mController->usersHandler();
  const std::vector<DirectoryItem*> entries = users->directoryDatabase()->getDirectories();
  bool empty = entries.empty();
  if (entries.size() == 1 && entries.front()->isLocal()) {
    bool current = false;
    empty = !mHandler->readLocalServerSettings(current);
  }
  mUi->emptyFrame->setVisible(empty);
  mUi->deleteAccountButtton->setVisible(!empty);
  mUi->statusFrame->setVisible(!empty);
  const QString registerText = translated("Register directory address here !");
  mUi->emptyLabel->setText(users->isLocalAccountAllowed()
                               ? translated("Select local for standalone projects\nor\n") +
                                     registerText
                               : registerText);
}

void Login::updateItems() {
  const std::vector<DirectoryItem*> entries =
      mController->usersHandler()->directoryDatabase()->getDirectories();
  if (!entries.empty() && entries.size() == mItemWidgets.size())
    for (std::size_t i = 0; i < entries.size(); ++i)
      mItemWidgets[i]->setDirectoryItem(*entries[i]);
  const QString last = lastAccount();
  if (last.isEmpty()) {
    onDirectoryItemClicked(nullptr);
    return;
  }
  for (DirectoryItemWidget* widget : mItemWidgets)
    if (widget->directoryItem().id() == last) widget->setFocus(Qt::OtherFocusReason);
}

bool Login::connectTo(const DirectoryItem& item, QString& error) {
  const bool local = item.isLocal();
  const QString text = local ? translated("Starting") : translated("Connecting");
  if (!mHandler->connectDirectory(item, local ? 2 : 1, false, error)) return false;
  Q_EMIT startWait(11, text, false, true);
  return true;
}

void Login::onDirectoryItemClicked(DirectoryItemWidget* widget) {
  if (!widget) {
    Q_EMIT stopWait();
    mUi->errorLabel->clear();
    mUi->errorLabel->hide();
    if (QSettings* settings = mController->settings())
      settings->setValue(kLastAccount, QString());
    return;
  }
  const DirectoryItem item = widget->directoryItem();
  if (mUi->deleteAccountButtton->isChecked() && !item.isLocal()) {
    mController->usersHandler()->directoryDatabase()->removeDirectory(item.id());
    return;
  }
  QString error;
  connectTo(item, error);
}

void Login::onStartConnection(const DirectoryItem& item) {
  QString error;
  if (!connectTo(item, error)) mRegisterDialog->showError(error);
}

void Login::on_addAccountButton_clicked() {
  mRegisterDialog->resize(size());
  mRegisterDialog->show();
  mRegisterDialog->raise();
}

void Login::onRegisterDirectory(const DirectoryItem& item) {
  mController->usersHandler()->directoryDatabase()->addDirectory(item);
}

void Login::handleAction(const QString& actionName) {
  if (actionName != QLatin1String("Logout")) return;
  updateItems();
  QString error;
  if (mHandler->logOff(error))
    Q_EMIT startWait(22, translated("Disconnection"), false, false);
}

void Login::on_closeButton_clicked() {
  mController->onActionCalled(QStringLiteral("Exit"));
}

void Login::onErrorMessageAdded(const QString& message) {
  if (mRegisterDialog->isVisible()) {
    if (message.isEmpty())
      Q_EMIT stopWait();
    else
      mRegisterDialog->showError(message);
    return;
  }
  showErrorMessage(message);
}

void Login::showErrorMessage(const QString& message) {
  Q_EMIT stopWait();
  mUi->errorLabel->setText(message);
  mUi->errorLabel->setVisible(!message.isEmpty());
}

void Login::on_deleteAccountButtton_clicked() {
  Q_EMIT stopWait();
  mUi->errorLabel->clear();
  mUi->errorLabel->hide();
  const bool on = mUi->deleteAccountButtton->isChecked();
  for (DirectoryItemWidget* widget : mItemWidgets) widget->setDeleteMode(on);
  mUi->addAccountButton->setEnabled(!on);
}

void Login::onStateChanged(int oldState, int newState) {
  if (mRegisterDialog->isVisible()) mRegisterDialog->handleStateChange(newState);
  if ((newState == 1 || newState == 2) && oldState != 11 && oldState != 22) {
    showErrorMessage(QString());
    updateItems();
  }
}

void Login::onLoggedOff(const QString& /*message*/) { Q_EMIT stopWait(); }

void Login::on_backButton_clicked() { onDirectoryItemClicked(nullptr); }

void Login::onScrollRangeChanged(int minimum, int maximum) {
  const bool scrolls = minimum < maximum;
  mUi->scrollLeftButton->setVisible(scrolls);
  mUi->scrollRightButton->setVisible(scrolls);
  onScrollValueChanged();
}

void Login::onScrollValueChanged() {
  const QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  mUi->scrollLeftButton->setEnabled(bar->value() > 0);
  mUi->scrollRightButton->setEnabled(bar->value() < bar->maximum());
}

void Login::on_scrollLeftButton_clicked() {
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  bar->setValue(bar->value() - kScrollStep);
}

void Login::on_scrollRightButton_clicked() {
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  bar->setValue(bar->value() + kScrollStep);
}

bool Login::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel ||
      (watched != mUi->scrollArea && watched != mUi->scrollArea->viewport()))
    return QWidget::eventFilter(watched, event);
  auto* wheel = static_cast<QWheelEvent*>(event);
  if (wheel->angleDelta().y() == 0) return QWidget::eventFilter(watched, event);
  // The row scrolls sideways: the turn goes to the horizontal bar as a
  // horizontal one.
  QWheelEvent sideways(wheel->position(), wheel->globalPosition(),
                       QPoint(wheel->pixelDelta().y(), 0), QPoint(wheel->angleDelta().y(), 0),
                       wheel->buttons(), Qt::AltModifier, wheel->phase(), wheel->inverted(),
                       wheel->source());
  QCoreApplication::sendEvent(mUi->scrollArea->horizontalScrollBar(), &sideways);
  return true;
}

void Login::onUpdateClientSignal(const QString& url) {
  qz::qzMessageBox::ShowMessage(translated("3DAvavi Lumeris"),
                                translated("\nThe version of your software is outdated. Please <a "
                                           "href=\"%1\" style=\"color:white\">download</a> "
                                           "the new version.")
                                    .arg(url),
                                QMessageBox::Ok, window(), QStringLiteral("textButton"));
}

void Login::on_extensionButton_clicked() {
  if (mHelpMenu)
    mHelpMenu->exec(mUi->extensionButton->mapToGlobal(mUi->extensionButton->rect().bottomLeft()));
}

void Login::onReadyToLogLocalUser() {
  for (DirectoryItemWidget* widget : std::vector<DirectoryItemWidget*>(mItemWidgets))
    if (widget->directoryItem().isLocal()) onDirectoryItemClicked(widget);
}

void Login::onDirectoryAdded(const QString& id) {
  if (const DirectoryItem* item =
          mController->usersHandler()->directoryDatabase()->getDirectory(id))
    addItemWidget(*item);
}

void Login::onDirectoryRemoved(const QString& id) {
  for (auto it = mItemWidgets.begin(); it != mItemWidgets.end(); ++it) {
    if ((*it)->directoryItem().id() != id) continue;
    // The removal may come from the tile's own click: it leaves the row now
    // and is deleted once its event has returned.
    DirectoryItemWidget* widget = *it;
    mItemWidgets.erase(it);
    mUi->contentLayout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
    break;
  }
  updateEmptyState();
  onDirectoryItemClicked(nullptr);
  if (mItemWidgets.size() < 2 && mUi->deleteAccountButtton->isChecked())
    mUi->deleteAccountButtton->click();
  mUi->deleteAccountButtton->setVisible(mItemWidgets.size() >= 2);
}

} // namespace kv
