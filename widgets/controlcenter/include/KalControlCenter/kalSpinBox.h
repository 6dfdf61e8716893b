#pragma once

#include <KalControlCenter/KalControlCenterExport.h>

#include <QDoubleSpinBox>
#include <QEvent>
#include <QSpinBox>

namespace kal {

/// Leaves the mouse wheel (and mouse moves) to the page around a spin box
/// until the box has keyboard focus, so that scrolling a settings page never
/// changes a value by accident. The focus policy marks the state: wheel
/// focus while focused, strong focus otherwise; an ignored wheel event
/// travels on to the scroll area. GUI thread.
template <class tBox> class kalWheelOnFocus : public tBox {
public:
  explicit kalWheelOnFocus(QWidget* parent) : tBox(parent) {
    this->setFocusPolicy(Qt::StrongFocus);
    this->installEventFilter(this);
  }
  ~kalWheelOnFocus() override { this->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::Wheel)
      return QObject::eventFilter(watched, event);
    if (this->focusPolicy() == Qt::WheelFocus) {
      event->accept();
      return false;
    }
    event->ignore();
    return true;
  }

protected:
  void focusInEvent(QFocusEvent* event) override {
    this->setFocusPolicy(Qt::WheelFocus);
    tBox::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    this->setFocusPolicy(Qt::StrongFocus);
    tBox::focusOutEvent(event);
  }
};

/// An integer spin box that scrolls its page until it has focus.
class KALCONTROLCENTER_EXPORT kalSpinBox : public kalWheelOnFocus<QSpinBox> {
  Q_OBJECT
public:
  explicit kalSpinBox(QWidget* parent = nullptr);
  ~kalSpinBox() override;
};

/// The same for floating-point values.
class KALCONTROLCENTER_EXPORT kalDoubleSpinBox : public kalWheelOnFocus<QDoubleSpinBox> {
  Q_OBJECT
public:
  explicit kalDoubleSpinBox(QWidget* parent = nullptr);
  ~kalDoubleSpinBox() override;
};

} // namespace kal
