#pragma once

#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <qzGlView/qzResizableWidget.h>

#include <QPointer>

#include <memory>

class QContextMenuEvent;
class QHideEvent;
class QShowEvent;

namespace qz {
class qzMovableObject;
}

namespace kv::client {

namespace impl {
struct PopupToolContainerForm;
}

/// The quick editor: a frameless, movable and resizable pop-up that borrows
/// the header and content of one tool at a time and shows them in its own
/// frames, then hands them back to the widgets that held them. It never
/// deletes a tool, and what it borrowed goes back even when the pop-up is
/// destroyed; a borrowed widget whose home was destroyed meanwhile is
/// deleted when given back, as it would have been at home. The host
/// places, sizes and shows it; the close button gives the widgets back and
/// hides it. GUI thread only.
class LUMERISWIDGETS_EXPORT PopupToolContainer : public qz::qzResizableWidget {
  Q_OBJECT
public:
  explicit PopupToolContainer(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~PopupToolContainer() override;

  /// Gives back what is borrowed, then borrows the tool's header and
  /// content; the window title becomes the tool's name.
  void grabToolWidget(GenericTools* tool);
  /// Appends the borrowed widgets to the layouts of their homes and tells
  /// the tool; nothing when nothing is borrowed.
  void giveBackToolWidget();
  /// The tool whose widgets are borrowed, or null.
  GenericTools* getTool() const { return mTool.data(); }

signals:
  void visibleChanged(bool visible);

protected slots:
  void on_closeButton_clicked();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  /// Forwarded to the borrowed tool; ignored while nothing is borrowed.
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  /// One borrowed widget and the widget that held it.
  struct Borrowed {
    QPointer<QWidget> mWidget;
    QPointer<QWidget> mHome;
    /// Whether it had a home when borrowed (a parentless one goes back
    /// parentless).
    bool mHadHome = false;

    void borrow(QWidget* widget);
    void giveBack();
  };

  std::unique_ptr<impl::PopupToolContainerForm> mUi;
  qz::qzMovableObject* mMover;
  Borrowed mHeader;
  Borrowed mContent;
  QPointer<GenericTools> mTool;
};

} // namespace kv::client
