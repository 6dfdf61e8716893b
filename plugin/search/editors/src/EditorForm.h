#pragma once

// The editors build their forms in code; their slots bind to the children
// by object name (connectSlotsByName), so every such child is made named.

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSize>
#include <QSpacerItem>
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

/// A new button of `parent` named `name`: at least 28 x 28, the picture
/// `icon` at 20 x 20, style class "iconButton".
inline QPushButton* IconButton(QWidget* parent, const char* name, const char* icon) {
  auto* button = NamedChild<QPushButton>(parent, name);
  button->setMinimumSize(28, 28);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(QSize(20, 20));
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

/// Appends to `mainFrame` the footer row "headerFrame_2" (top margin 6):
/// "cancelButton", a 286 x 13 spacer, "validButton"; answers the latter.
inline QPushButton* CancelValidFooter(QFrame* mainFrame) {
  auto* footer = NamedChild<QFrame>(mainFrame, "headerFrame_2");
  auto* layout = new QHBoxLayout(footer);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->addWidget(IconButton(footer, "cancelButton", ":/icons/icons/close.png"));
  layout->addItem(new QSpacerItem(286, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));
  QPushButton* valid = IconButton(footer, "validButton", ":/icons/icons/check.png");
  layout->addWidget(valid);
  mainFrame->layout()->addWidget(footer);
  return valid;
}

} // namespace kv::client
