#pragma once

#include <QLabel>

namespace kv {

/// The error line the hub's pages share: 11 pt, style class "textError",
/// hidden while empty.
QLabel* NewPageErrorLine(QWidget* parent);
void SetPageError(QLabel* line, const QString& message);

} // namespace kv
