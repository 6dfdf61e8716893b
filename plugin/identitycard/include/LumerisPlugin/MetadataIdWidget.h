#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QWidget>

#include <cstddef>

namespace kv::client {

/// The root of every row widget of the metadata list: the index of the row
/// the widget shows, and the reset that a pooled widget goes through.
///
/// Rows are made by their class's `WidgetFactory`, handed out and taken
/// back by the widget builder, which owns them while they are idle; the
/// list parents them while they show a row. GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataIdWidget : public QWidget {
  Q_OBJECT

public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit MetadataIdWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetadataIdWidget() override;

  /// Drops the row: `mId` becomes npos. Subclasses drop their own links
  /// (connections, list pointers) first, then call their base.
  virtual void reset();
  /// The widget builder's hook before pooling: `reset`.
  void onWidgetReturnedToBuilder() { reset(); }

  /// The index of the row record shown; npos when none.
  std::size_t mId = npos;
};

} // namespace kv::client
