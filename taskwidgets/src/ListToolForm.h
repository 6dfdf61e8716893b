#pragma once

// The form pieces the list tools (export, colour, cut plane) share: the
// empty-state hint and the shadowed list frame. Internal to the library;
// GUI thread only.

#include "PanelForm.h"

#include <qzGlView/qzDropShadowWidget.h>

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace kv::client::impl {

/// "emptyStateFrame": the hint lines, right-aligned, beside the arrow that
/// points at the create button, with `hintMargin`'s right margin on the
/// row holding them. `hintRow` receives that row.
inline QWidget* MakeEmptyState(QWidget* parent, const QStringList& lines, Qt::Alignment alignment,
                               QWidget*& hintRow) {
  auto* frame = MakeNamed<QWidget>(parent, "emptyStateFrame");
  auto* layout = new QVBoxLayout(frame);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 9, 0, 0);
  hintRow = MakeNamed<QWidget>(frame, "widget_3");
  auto* row = new QHBoxLayout(hintRow);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 20, 0);
  auto* texts = MakeNamed<QWidget>(hintRow, "widget_2");
  auto* textsLayout = new QVBoxLayout(texts);
  textsLayout->setContentsMargins(0, 0, 0, 0);
  const char* names[] = {"label_2", "newLayerLabel"};
  for (int i = 0; i < lines.size() && i < 2; ++i) {
    auto* label = MakeNamed<QLabel>(texts, names[i]);
    label->setText(lines[i]);
    label->setProperty("class", QStringLiteral("specialText"));
    label->setAlignment(Qt::AlignRight | alignment);
    textsLayout->addWidget(label);
  }
  row->addWidget(texts);
  auto* arrow = MakeNamed<QLabel>(hintRow, "newLayerArrow");
  arrow->setMaximumWidth(64);
  arrow->setScaledContents(false);
  arrow->setPixmap(QPixmap(QStringLiteral(":/emptyState/emptyState/newLayerArrow.png")));
  arrow->setAlignment(Qt::AlignRight | Qt::AlignTop);
  row->addWidget(arrow);
  layout->addWidget(hintRow);
  layout->addStretch();
  return frame;
}

/// "dropShadowFrame" at elevation 0 holding the list frame `name` of class
/// "sectionContainer", whose vertical layout ends with an expanding spacer
/// (the rows go before it). `rows` receives that layout.
inline QWidget* MakeListFrame(QWidget* parent, const char* name, QVBoxLayout*& rows,
                              QWidget*& shadow) {
  auto* dropShadow = new qz::qzDropShadowWidget(parent);
  dropShadow->setObjectName(QStringLiteral("dropShadowFrame"));
  dropShadow->setElevationLevel(0);
  auto* shadowLayout = new QVBoxLayout(dropShadow);
  shadowLayout->setContentsMargins(0, 0, 0, 0);
  auto* frame = MakeNamed<QWidget>(dropShadow, name);
  frame->setProperty("class", QStringLiteral("sectionContainer"));
  rows = new QVBoxLayout(frame);
  rows->setSpacing(0);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->addItem(new QSpacerItem(20, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));
  shadowLayout->addWidget(frame);
  shadow = dropShadow;
  return frame;
}

/// The tool's content "widget": the empty state above the list frame.
inline QWidget* MakeToolContent(QWidget* parent, QWidget* emptyState, QWidget* shadow) {
  auto* content = MakeNamed<QWidget>(parent, "widget");
  auto* layout = new QVBoxLayout(content);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  emptyState->setParent(content);
  shadow->setParent(content);
  layout->addWidget(emptyState);
  layout->addWidget(shadow);
  return content;
}

} // namespace kv::client::impl
