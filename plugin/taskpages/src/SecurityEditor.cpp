/*
 * Edits the access rights that teams have on a container, with a row for each team.
 * setSecurityDescriptor copies the descriptor into mDescriptor and rebuilds the rows, which write
 * straight into that copy through a pointer; getSecurityDescriptor hands the result back.
 */
#include <LumerisPlugin/SecurityEditor.h>

#include <LumerisPlugin/SecurityTeamRecord.h>

#include "ui_SecurityEditor.h"

#include <QSpacerItem>
#include <QVBoxLayout>

namespace kv::client {

SecurityEditor::SecurityEditor(QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::SecurityEditor>()) {
  mUi->setupUi(this);
}

SecurityEditor::~SecurityEditor() = default;

void SecurityEditor::setSecurityDescriptor(bool editable,
                                           const asset::Container::SecurityDescriptor& descriptor,
                                           const tTeams& teams) {
  mUi->verticalLayout->removeWidget(mUi->content);
  delete mUi->content;
  // The form's placeholders went with the old content.
  mUi->widget = nullptr;
  mUi->widget_2 = nullptr;
  mUi->verticalSpacer = nullptr;

  mUi->content = new QWidget(this);
  mUi->content->setObjectName(QStringLiteral("content"));
  mUi->verticalLayout_2 = new QVBoxLayout(mUi->content);
  mUi->verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  mUi->verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

  mDescriptor = descriptor;
  for (const auto& team : teams) {
    auto* row = new SecurityTeamRecord(editable, team, &mDescriptor, mUi->content);
    // The count includes the trailing spacer: the first row goes in at 1 - 1 = 0, the second at 2
    // - 1 = 1, so the spacer stays last.
    mUi->verticalLayout_2->insertWidget(mUi->verticalLayout_2->count() - 1, row);
  }
  mUi->verticalLayout->addWidget(mUi->content);
}

asset::Container::SecurityDescriptor SecurityEditor::getSecurityDescriptor(const QByteArray& userId) {
  // Without a writer the given user gets 3, read plus write. This changes mDescriptor itself, not
  // just the returned copy.
  if (!mDescriptor.hasWriters()) mDescriptor.setUserAccessRights(userId, 3);
  return mDescriptor;
}

} // namespace kv::client
