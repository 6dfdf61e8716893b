#pragma once

// What the rows showing a colour bucket's colour and visual state (the
// colour-bucket rows and the layer rows, a layer being a colour bucket)
// share: their binding and the look of their action button. GUI thread.

#include <LumerisWidgets/ObjectGroupWidget.h>
#include <LumerisWidgets/VisualStateMenu.h>

#include <TaskCore/ColorBucketModel.h>

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>

class QPushButton;

namespace kv::client::impl {

/// Binds `row` as `ObjectGroupWidget::setObjectGroupId` does and moves the
/// two signals it follows, `visualStateChanged()` to `onState` and
/// `colorChanged()` to `onColor`, from the group it showed to the group it
/// shows (`group` looks the row's group up); then binds the row's menu.
/// Only those two connections move: the object group binding keeps its own,
/// which the same binding again must not lose.
template <class Row, class Lookup>
void BindVisualStateRow(Row& row, VisualStateMenu& menu, Lookup group, void (Row::*onState)(),
                        void (Row::*onColor)(), kv::asset::Session* session, const QByteArray& taskContainerId,
                        const QByteArray& groupId) {
  if (ColorBucketModel* old = group()) {
    QObject::disconnect(old, &ColorBucketModel::visualStateChanged, &row, onState);
    QObject::disconnect(old, &ColorBucketModel::colorChanged, &row, onColor);
  }
  row.ObjectGroupWidget::setObjectGroupId(session, taskContainerId, groupId);
  if (ColorBucketModel* now = group()) {
    QObject::connect(now, &ColorBucketModel::visualStateChanged, &row, onState, Qt::UniqueConnection);
    QObject::connect(now, &ColorBucketModel::colorChanged, &row, onColor, Qt::UniqueConnection);
  }
  menu.setObjectGroupId(session, taskContainerId, groupId, false);
}

/// Restyles the action button for a visual state and colour: `side` pixels
/// square, no icon, the "class" list "colorButton", `sizeClass` and the
/// state's class (none for 3 with a valid colour, which fills the button
/// instead; an empty list for a state outside 1 to 3), then polished again.
void StyleVisualStateButton(QPushButton& button, int state, const QColor& color, int side,
                            const QString& sizeClass);

} // namespace kv::client::impl
