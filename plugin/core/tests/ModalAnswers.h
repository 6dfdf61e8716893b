#pragma once
// Modal dialogs of the plug-in answered from a timer, as a user would.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace lumerisplugintest {

// What a box showed, and how it was answered.
struct Box {
  bool shown = false;
  QString title;
  QString text;
  QStringList buttons;
};

// Answers the next modal box with the button of that text.
inline void answerBox(Box& box, const QString& button) {
  QTimer::singleShot(0, [&box, button] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QFileDialog*>(dialog)) return;
    box.shown = true;
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("titleLabel")))
      box.title = label->text();
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("messageLabel")))
      box.text = label->text();
    QPushButton* chosen = nullptr;
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
      if (!candidate->isVisibleTo(dialog) || candidate->text().isEmpty()) continue;
      box.buttons << candidate->text();
      if (candidate->text() == button) chosen = candidate;
    }
    if (chosen)
      chosen->click();
    else
      dialog->reject();
  });
}

// Answers the next file dialog with the path; an empty path cancels it.
inline void answerFile(const QString& path, QString* caption = nullptr) {
  QTimer::singleShot(0, [path, caption] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (caption) *caption = dialog->windowTitle();
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

} // namespace lumerisplugintest
