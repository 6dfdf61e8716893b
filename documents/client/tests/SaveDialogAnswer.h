#pragma once

// Answers the modal save dialog a test is about to open, from the event
// loop that the dialog runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <functional>

namespace exporttest {

/// Answers the next save dialog with `answer`, or cancels it when empty,
/// after handing the dialog to `inspect`. Looks at once, then every 10 ms,
/// and gives up after about 10 s.
inline constexpr int cDialogLooks = 1000;
inline void AnswerSaveDialog(const QString& answer,
                             std::function<void(QFileDialog&)> inspect = nullptr,
                             int triesLeft = cDialogLooks) {
  QTimer::singleShot(triesLeft == cDialogLooks ? 0 : 10, [answer, inspect, triesLeft] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (triesLeft > 0) AnswerSaveDialog(answer, inspect, triesLeft - 1);
      else ADD_FAILURE() << "no save dialog opened";
      return;
    }
    if (inspect) inspect(*dialog);
    if (answer.isEmpty()) {
      dialog->reject();
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(answer);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
}

} // namespace exporttest
