#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QPushButton>

class QEvent;
class QPaintEvent;

namespace kv::client {

/// The 30 x 30 button of one level in the identity-card panel's level
/// strip: checkable and auto-exclusive among its siblings, it paints the
/// level as a node of a chain, in the colour of the level's highlight level,
/// with a badge when the level has documents or annotation views. Owned by
/// its parent (the panel). GUI thread only.
class LUMERISPLUGIN_EXPORT IdCardHierarchyButton : public QPushButton {
  Q_OBJECT

public:
  /// Where the level stands in its branch.
  enum Shape {
    FirstShape = 0,
    SingleShape = 1,
    MiddleShape = 2,
    LastShape = 3,
    LastLeafShape = 4,
  };

  explicit IdCardHierarchyButton(QWidget* parent = nullptr);
  ~IdCardHierarchyButton() override;

  /// A colour index outside 0..5 is logged as a WARNING and taken as 0.
  void setAppearance(int shape, int colorIndex, bool hasBadge);
  int getShape() const { return mShape; }
  int getColorIndex() const { return mColorIndex; }
  bool hasBadge() const { return mHasBadge; }

protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  int mShape = SingleShape;
  int mColorIndex = 0;
  bool mHasBadge = false;
  bool mIsHovered = false;
};

} // namespace kv::client
