#include <LumerisHubTray/ParametersView.h>

#include "PageErrorLine.h"

#include <QVBoxLayout>

namespace kv {

ParametersView::ParametersView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ParametersView"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  mErrorLabel = NewPageErrorLine(this);
  layout->addWidget(mErrorLabel);
}

ParametersView::~ParametersView() = default;

QString ParametersView::errorMessage() const { return mErrorLabel->text(); }

void ParametersView::showErrorMessage(const QString& message) { SetPageError(mErrorLabel, message); }

} // namespace kv
