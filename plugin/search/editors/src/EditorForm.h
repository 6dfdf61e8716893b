#pragma once

// The editors build their forms in code; their slots bind to the children
// by object name (connectSlotsByName), so every such child is made named.

#include <QFrame>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVBoxLayout>
#include <QWidget>

namespace kv::client {

/// A new child of `parent` of class `T`, named `name`; owned by `parent`.
template <class T> T* NamedChild(QWidget* parent, const char* name) {
  auto* child = new T(parent);
  child->setObjectName(QString::fromLatin1(name));
  return child;
}

/// Names, sizes and titles a pop-up's form and fills it with its
/// "mainFrame" (style class "popupEditor"); answers that frame, whose
/// vertical layout has no margins and `spacing`.
inline QFrame* PopupMainFrame(QWidget* form, const char* name, QSize size, const QString& title,
                              int spacing) {
  form->setObjectName(QString::fromLatin1(name));
  form->resize(size);
  form->setWindowTitle(title);
  auto* outer = new QVBoxLayout(form);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* mainFrame = NamedChild<QFrame>(form, "mainFrame");
  mainFrame->setProperty("class", QStringLiteral("popupEditor"));
  outer->addWidget(mainFrame);
  auto* layout = new QVBoxLayout(mainFrame);
  layout->setSpacing(spacing);
  layout->setContentsMargins(0, 0, 0, 0);
  return mainFrame;
}

} // namespace kv::client
