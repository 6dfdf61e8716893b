#include <LumerisHubTray/ManageView.h>

#include "PageErrorLine.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QVBoxLayout>

namespace kv {

ManageView::ManageView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ManageView"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  mErrorLabel = NewPageErrorLine(this);
  layout->addWidget(mErrorLabel);
}

ManageView::~ManageView() = default;

QString ManageView::errorMessage() const { return mErrorLabel->text(); }

void ManageView::showInstallDialog(const QString& fileName) {
  qz::qzLogObject(qz::WARNING, "Hub", qz::qzLog::editPtr())
      << "Packed builds cannot be installed by this hub yet: " << fileName.toStdString();
}

// The page lists nothing yet, so the current project changes nothing on it.
void ManageView::onProjectChanged(const QString& /*projectId*/, bool /*isUserAction*/) {}

void ManageView::onShowManageError(const QString& message) { SetPageError(mErrorLabel, message); }

} // namespace kv
