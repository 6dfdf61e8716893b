#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <QByteArray>

class QIODevice;

namespace kv::client {

/// Writes every byte of text to an open device. False when the system took
/// fewer: the device's errorString() then says why. A write the system cuts
/// short sets no error of its own, so the rest is asked for once more and
/// its refusal (disk full, file too large) becomes the device's error.
APPWIDGETKIT_EXPORT bool WriteWhole(QIODevice& device, const QByteArray& text);

} // namespace kv::client
