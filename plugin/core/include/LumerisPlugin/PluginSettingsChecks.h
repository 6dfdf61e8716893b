#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

namespace kv::settings {

// The checks of the plug-in's own settings keys, in the form the viewer's
// settings registry takes. Each puts the default text in place of a value it
// does not accept, always answers true and leaves the message alone, so none
// of them ever stops the settings check. Any thread; no state.

/// Exactly "Automatic", "Billboard" or "Lock".
LUMERISPLUGIN_EXPORT bool ensureOrientationPolicy(const QString& key, const QString& defaultValue, QString& value,
                                                  QString& message);
/// A decimal 32-bit integer from 50 to 500.
LUMERISPLUGIN_EXPORT bool ensureAnnotationScaleFactor(const QString& key, const QString& defaultValue,
                                                      QString& value, QString& message);
/// A text Qt reads as a colour name ("#rgb" forms or a known name).
LUMERISPLUGIN_EXPORT bool ensureBackgroundColor(const QString& key, const QString& defaultValue, QString& value,
                                                QString& message);
/// A decimal count from 1 to the machine's ideal thread count; text that is
/// no number reads as 0.
LUMERISPLUGIN_EXPORT bool ensureLoaderThreadCount(const QString& key, const QString& defaultValue, QString& value,
                                                  QString& message);
/// Megabytes whose decimal reading, taken as unsigned, is at most 2^32:
/// negative numbers go, text that is no number reads as 0 and stays.
LUMERISPLUGIN_EXPORT bool ensureMaxCPUMemory(const QString& key, const QString& defaultValue, QString& value,
                                             QString& message);
/// A decimal count of at least 1; text that is no number reads as 0.
LUMERISPLUGIN_EXPORT bool ensureVisiblersCount(const QString& key, const QString& defaultValue, QString& value,
                                               QString& message);
/// The dynamic model profile: 0 (disabled), 1 or 2.
LUMERISPLUGIN_EXPORT bool ensureDynamicModelProfile(const QString& key, const QString& defaultValue,
                                                    QString& value, QString& message);

/// The loader's default thread count: the ideal count less 2, at least 1.
LUMERISPLUGIN_EXPORT int DefaultLoaderThreadCount();

} // namespace kv::settings
