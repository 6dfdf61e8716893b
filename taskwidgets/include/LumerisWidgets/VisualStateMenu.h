#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

class QPushButton;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

struct ServicesInterface;

/// The pop-up column under a colour button that sets how an object group
/// is drawn: the current state (closes), ghost (colour buckets only), no
/// colour of its own, the user's four most recent colours and a new colour
/// from the colour dialog. Every choice is one undo step through the
/// action manager's "UpdateAction": a layer or colour bucket gets `color`
/// and `visualState`, the visibility in base-colour mode its `baseColor`
/// (transparent when unset). The recent colours live in the user setting
/// "preferredColor" (names joined by ";") and are re-read at each pop-up.
///
/// Services and session are not owned (the session is held guarded).
/// Without session or task container a choice writes nothing; the menu
/// still hides. GUI thread only.
class LUMERISWIDGETS_EXPORT VisualStateMenu : public QWidget {
  Q_OBJECT
public:
  VisualStateMenu(ServicesInterface* services, bool showGhostEntry, QWidget* parent = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
  ~VisualStateMenu() override;

  /// `contentId` is the content written: the group, or in base-colour
  /// mode the visibility.
  void setObjectGroupId(kv::asset::Session* session, const QByteArray& taskContainerId,
                        const QByteArray& contentId, bool baseColorMode);
  /// Refreshes the rows for the state and colour and shows the menu near
  /// the global point, within the available area of the screen there.
  void popup(const QPoint& globalPosition, int visualState, const QColor& color);
  const QStringList& getPreferredColors() const { return mPreferredColors; }

protected:
  void updateColorButtons();
  /// Writes the choice (an empty name unsets the colour) and hides.
  void applyColor(const QString& colorName);
  /// The colour dialog on `initial`; answers `initial` when cancelled.
  virtual QColor askNewColor(const QColor& initial);

protected slots:
  void on_currentButton_clicked();
  void on_ghostButton_clicked();
  void on_unsetColorButton_clicked();
  void on_color1Button_clicked();
  void on_color2Button_clicked();
  void on_color3Button_clicked();
  void on_color4Button_clicked();
  void on_newColorButton_clicked();

private:
  QPushButton* addRow(const char* frameName, const char* buttonName, const QStringList& classes);
  kv::asset::Container* taskContainer() const;
  void triggerUpdate(kv::asset::Container* container, const char* property, const QVariant& value);

  ServicesInterface* mServices;
  QPointer<kv::asset::Session> mSession;
  QByteArray mTaskContainerId;
  QByteArray mObjectGroupId;
  QStringList mPreferredColors;
  bool mShowGhostEntry;
  bool mBaseColorMode = false;
  QPushButton* mCurrentButton = nullptr;
  std::array<QPushButton*, 4> mColorButtons{};
};

} // namespace kv::client
