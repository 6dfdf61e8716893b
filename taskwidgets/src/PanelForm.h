#pragma once

// Small builders shared by the forms of the settings panels and tools that
// are built in code: named widgets, layouts and the header row.

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QSpacerItem>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace kv::client::impl {

template <class T> T* MakeNamed(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

/// A box layout on `widget` with the given spacing and equal margins.
template <class Layout>
Layout* MakeLayout(QWidget* widget, const char* name, int spacing, int margin) {
  auto* layout = new Layout(widget);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setSpacing(spacing);
  layout->setContentsMargins(margin, margin, margin, margin);
  return layout;
}

/// A label of fixed width, added to the layout.
inline QLabel* AddFixedLabel(QWidget* parent, QBoxLayout* layout, const char* name,
                             const QString& text, int width) {
  auto* label = MakeNamed<QLabel>(parent, name);
  label->setText(text);
  label->setFixedWidth(width);
  layout->addWidget(label);
  return label;
}

inline void AddExpandingSpacer(QBoxLayout* layout) {
  layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

/// A 28 x 28 icon button of class "iconButton" with a 20 x 20 icon.
inline QPushButton* AddIconButton(QWidget* parent, QBoxLayout* layout, const char* name,
                                  const char* icon, const QString& toolTip) {
  auto* button = MakeNamed<QPushButton>(parent, name);
  button->setFixedSize(28, 28);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(QSize(20, 20));
  button->setToolTip(toolTip);
  button->setProperty("class", QStringLiteral("iconButton"));
  layout->addWidget(button);
  return button;
}

/// A settings panel's section header of class "sectionHeader" holding its
/// title label, added to `into`; the header's layout is returned.
inline QHBoxLayout* AddSectionHeader(QWidget* parent, QBoxLayout* into, const char* name,
                                     const char* labelName, const QString& title) {
  auto* header = MakeNamed<QWidget>(parent, name);
  header->setProperty("class", QStringLiteral("sectionHeader"));
  auto* layout = MakeLayout<QHBoxLayout>(header, "horizontalLayout", 0, 0);
  auto* label = MakeNamed<QLabel>(header, labelName);
  label->setText(title);
  layout->addWidget(label);
  into->addWidget(header);
  return layout;
}

/// The header of a tool: "toolsFrame" of class "sectionHeader" holding the
/// title "label" and an expanding spacer; the layout is returned so that
/// the tool adds its buttons after the spacer.
inline QHBoxLayout* MakeToolHeader(QWidget* parent, QWidget*& header, const QString& title) {
  header = MakeNamed<QWidget>(parent, "toolsFrame");
  header->setProperty("class", QStringLiteral("sectionHeader"));
  auto* layout = new QHBoxLayout(header);
  layout->setObjectName(QStringLiteral("horizontalLayout"));
  layout->setSpacing(3);
  layout->setContentsMargins(9, 6, 3, 4);
  auto* label = MakeNamed<QLabel>(header, "label");
  label->setText(title);
  layout->addWidget(label);
  AddExpandingSpacer(layout);
  return layout;
}

} // namespace kv::client::impl
