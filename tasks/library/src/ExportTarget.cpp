#include "ExportTarget.h"

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QStandardPaths>

namespace kv::client::exporttarget {

namespace {

AccountItem* CurrentAccount(const ServicesInterface& services) {
  CommonServicesInterface* common = services.mCommonServices;
  AccountDatabase* accounts = common ? common->getAccountDatabase() : nullptr;
  return accounts ? accounts->editAccount(common->getCurrentAccountId()) : nullptr;
}

} // namespace

QString StartFolder(const ServicesInterface& services) {
  const AccountItem* account = CurrentAccount(services);
  return account ? account->getDefaultExportFolder()
                 : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

ExportServicesInterface::ExportFileNames Ask(const ServicesInterface& services,
                                             const QString& profilType) {
  if (!services.mExportServices || !services.mGuiServices) return {};
  QString folder;
  ExportServicesInterface::ExportFileNames names = services.mExportServices->getSaveFileNameEx(
      services.mGuiServices->getApplication(), StartFolder(services), profilType, folder);
  if (!names.isValid()) return names;
  if (AccountItem* account = CurrentAccount(services); account && !folder.isEmpty())
    account->setCustomPath(QStringLiteral("lastExportDirectory"), folder);
  return names;
}

} // namespace kv::client::exporttarget
