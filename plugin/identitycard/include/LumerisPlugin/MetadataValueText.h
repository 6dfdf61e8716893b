#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QVariant>

namespace kv::client {

/// How a metadata value is displayed and styled.
enum MetadataValueType : int {
  MVT_Default = 0,
  /// A null value.
  MVT_Null = 1,
  /// A text with line-break, division or table markup, shown as its plain
  /// text and openable as HTML.
  MVT_Html = 2,
};

/// The style class of a kind ("default", "null", "html"; empty for any
/// other number), set as the value label's "class" property.
LUMERISPLUGIN_EXPORT QString getMetadataValueClass(MetadataValueType type);

/// The display text of a value and its kind: "null" for a null value, the
/// plain text of rich-text markup (of a long value's head only, followed by
/// an ellipsis: at most its first 512 tags or 16,384 characters, so that the
/// time stays bounded), bracketed element texts for a list, and so on.
/// Reentrant: touches no widget.
LUMERISPLUGIN_EXPORT void metadataValueToText(const QVariant& value, QString& text, MetadataValueType& type);

/// The kind alone, without building the text.
LUMERISPLUGIN_EXPORT void getMetadataValueType(const QVariant& value, MetadataValueType& type);

/// The part of a display text that a row measures, shows and tips: the
/// text itself, or for a text longer than any screen can show on one line
/// (4096 characters) its head followed by an ellipsis, so that a huge value
/// or name costs no more than a full row. Reentrant.
LUMERISPLUGIN_EXPORT QString metadataTextHead(const QString& text);

} // namespace kv::client
