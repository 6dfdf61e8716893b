#pragma once
// The conflicts dialog answered from a timer, as a user would: by clicking
// the cancel button, the local item's button or a cloud item's button.

#include <LumerisPlugin/ConflictItemWidget.h>
#include <LumerisPlugin/ConflictWidget.h>

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace lumerisplugintest {

// The cloud items the dialog shows, top to bottom.
inline std::vector<kv::client::ConflictItemWidget*> visibleItems(const kv::client::ConflictWidget& dialog) {
  std::vector<kv::client::ConflictItemWidget*> items;
  QWidget* list = dialog.findChild<QWidget*>(QStringLiteral("mCloudWidget"));
  for (int i = 0; list && i < list->layout()->count(); ++i) {
    auto* item = qobject_cast<kv::client::ConflictItemWidget*>(list->layout()->itemAt(i)->widget());
    if (item && item->isVisibleTo(&dialog)) items.push_back(item);
  }
  return items;
}

// What the conflicts dialog showed when it was answered.
struct ConflictSeen {
  bool shown = false;
  int cloudItems = 0;
  bool uploadEnabled = false;
};

// Answers the next conflicts dialog: "cancel", "local", or the position of
// a shown cloud item in decimal; anything else, or a disabled button, closes
// it as a rejection. The dialog may come after events still queued: the
// answer looks again every 10 ms, for 5 s at most. `seen`, when given, is
// filled once the dialog came; `meanwhile`, when given, runs before the
// click, as what happens while the user thinks.
inline void clickConflictItem(const QString& button, ConflictSeen* seen = nullptr,
                              std::function<void()> meanwhile = nullptr, int attempts = 500) {
  QTimer::singleShot(attempts == 500 ? 0 : 10, [button, seen, meanwhile, attempts] {
    auto* dialog = qobject_cast<kv::client::ConflictWidget*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (attempts > 1) clickConflictItem(button, seen, meanwhile, attempts - 1);
      return;
    }
    QPushButton* upload =
        dialog->findChild<QWidget*>(QStringLiteral("mLocalWidget"))->findChild<QPushButton*>(QStringLiteral("mAction"));
    if (seen) *seen = {true, static_cast<int>(visibleItems(*dialog).size()), upload->isEnabled()};
    if (meanwhile) meanwhile();
    QPushButton* chosen = nullptr;
    if (button == QLatin1String("cancel")) {
      chosen = dialog->findChild<QPushButton*>(QStringLiteral("mCancel"));
    } else if (button == QLatin1String("local")) {
      chosen = upload;
    } else {
      bool number = false;
      const int position = button.toInt(&number);
      const std::vector<kv::client::ConflictItemWidget*> items = visibleItems(*dialog);
      if (number && position >= 0 && position < static_cast<int>(items.size()))
        chosen = items[static_cast<std::size_t>(position)]->findChild<QPushButton*>(QStringLiteral("mAction"));
    }
    if (chosen && chosen->isEnabled())
      chosen->click();
    else
      dialog->reject();
  });
}

} // namespace lumerisplugintest
