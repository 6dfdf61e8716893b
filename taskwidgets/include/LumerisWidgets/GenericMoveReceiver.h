#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QDropEvent;
class QEvent;
class QFrame;
class QWidget;

namespace kv::client {

/// Drag feedback of a reorderable list's container: while a drag carrying
/// the MIME type passes over the container itself (its empty part), the
/// drop line is shown after the last row, and a drop is handed on through
/// `drop`. The drop line is a 3-pixel framed widget across the container,
/// a child of it, owned here; the rows' emitters place it through
/// `setDropFramePosition`. Drags of other types pass through untouched.
/// A drop goes on to the container, unless a slot of `drop` deleted it.
/// The container is not owned. GUI thread only.
class LUMERISWIDGETS_EXPORT GenericMoveReceiver : public QObject {
  Q_OBJECT
public:
  /// Watches the container's events, makes it accept drops and creates the
  /// hidden drop line.
  GenericMoveReceiver(const QString& mimeType, QWidget* container, Qt::Orientation orientation,
                      QObject* parent = nullptr);
  ~GenericMoveReceiver() override;

  /// The drop line, for the list's owner and its tests.
  QFrame* getDropFrame() const;

signals:
  void drop(QDropEvent* event);

public slots:
  /// Shows the line at that position (one pixel before it, except at 0);
  /// a negative position hides it.
  void setDropFramePosition(int position);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// The farthest trailing edge of the container's child widgets, plus the
  /// layout's spacing.
  int positionAfterLastChild() const;

  QPointer<QFrame> mDropFrame;
  QPointer<QWidget> mContainer;
  QString mMimeType;
  Qt::Orientation mOrientation;
};

} // namespace kv::client
