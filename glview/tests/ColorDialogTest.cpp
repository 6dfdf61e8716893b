/*
 * Operates the modal colour dialog through its named child widgets and checks the colour that
 * GetColor returns. GetColor blocks until the dialog closes, so choose() queues a callback
 * beforehand that edits the controls and then closes the dialog from inside. Each callback must
 * end by accepting or rejecting, or the call would not return. Results are captured by reference,
 * which works because the callback runs while choose() is still on the stack.
 */
#include <qzGlView/qzColorDialog.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs GetColor and lets act work the dialog while it is up.
QColor choose(const QColor& initial, bool showAlpha, std::function<void(QDialog*)> act) {
  // The timer fires only once an event loop runs, which is the one GetColor starts. By then the
  // dialog is the active modal widget.
  QTimer::singleShot(0, [act] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) act(dialog);
  });
  return qz::ColorDialog::GetColor(initial, showAlpha, nullptr);
}

// The lookup uses the object name and gives null when nothing matches. The callers use the result
// directly, so renaming a widget in the dialog breaks these tests.
template <typename T> T* child(QDialog* dialog, const char* name) { return dialog->findChild<T*>(name); }
void clickButton(QDialog* dialog, const char* name) { child<QPushButton>(dialog, name)->click(); }

TEST(ColorDialog, RejectingInAnyWayReturnsTheInitialColour) {
  const QColor initial(10, 20, 30, 40);
  const std::function<void(QDialog*)> closers[] = {
      [](QDialog* d) { clickButton(d, "cancelButton"); },
      [](QDialog* d) { clickButton(d, "closeButton"); },
      [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
  };
  for (const auto& close : closers) {
    // Changes a component and picks a basic colour before closing, so that returning the initial
    // colour proves the edits were dropped.
    const QColor chosen = choose(initial, true, [&close](QDialog* d) {
      child<QSpinBox>(d, "redSpinBox")->setValue(200);
      clickButton(d, "colorButton_3");
      close(d);
    });
    EXPECT_EQ(chosen, initial);
  }
  // Accepting without an edit must also give back the initial colour, including its alpha of 40.
  EXPECT_EQ(choose(initial, true, [](QDialog* d) { clickButton(d, "validButton"); }), initial);
}

// The initial alpha of 100 would show up in the result if a basic colour replaced only red, green
// and blue.
TEST(ColorDialog, BasicColoursComeBackOpaque) {
  const struct {
    const char* button;
    QColor expected;
  } cases[] = {{"colorButton_1", QColor("black")},
               {"colorButton_6", QColor("Chartreuse")},
               {"colorButton_12", QColor("SandyBrown")},
               {"colorButton_16", QColor("white")}};
  for (const auto& c : cases) {
    const char* name = c.button;
    const QColor chosen = choose(QColor(1, 2, 3, 100), true, [name](QDialog* d) {
      clickButton(d, name);
      clickButton(d, "validButton");
    });
    EXPECT_EQ(chosen, c.expected) << name;
    EXPECT_EQ(chosen.alpha(), 255) << name;
  }
}

TEST(ColorDialog, ComponentsKeepAlphaWhenItIsNotOffered) {
  bool alphaHidden = false;
  const QColor chosen = choose(QColor(10, 20, 30, 40), false, [&](QDialog* d) {
    // isVisibleTo asks whether the widget would show along with the dialog, so the answer reflects
    // its own hidden state.
    alphaHidden = !child<QWidget>(d, "alphaFrame")->isVisibleTo(d) &&
                  !child<QWidget>(d, "opacitySliderBackground")->isVisibleTo(d);
    child<QSpinBox>(d, "redSpinBox")->setValue(200);
    child<QSpinBox>(d, "blueSpinBox")->setValue(100);
    clickButton(d, "validButton");
  });
  EXPECT_TRUE(alphaHidden);
  // Green and alpha were not touched and keep 20 and 40, although the alpha controls are hidden.
  EXPECT_EQ(chosen, QColor(200, 20, 100, 40));

  // Lightness keeps hue and saturation; the opacity slider sets alpha.
  const QColor lighter = choose(QColor(200, 0, 0, 255), true, [](QDialog* d) {
    child<QSlider>(d, "luminanceSlider")->setValue(200);
    child<QSlider>(d, "opacitySlider")->setValue(77);
    // The spin box must already follow the slider before the dialog is accepted.
    EXPECT_EQ(child<QSpinBox>(d, "alphaSpinBox")->value(), 77);
    clickButton(d, "validButton");
  });
  EXPECT_EQ(lighter.hslHue(), 0);
  EXPECT_EQ(lighter.lightness(), 200);
  EXPECT_EQ(lighter.alpha(), 77);
}

TEST(ColorDialog, AnInvalidInitialColourLeavesTheControlsAlone) {
  // Starting at -1, a value outside what the checks expect, shows whether the callback really ran.
  int luminance = -1, opacity = -1, red = -1;
  const QColor chosen = choose(QColor(), true, [&](QDialog* d) {
    luminance = child<QSlider>(d, "luminanceSlider")->value();
    opacity = child<QSlider>(d, "opacitySlider")->value();
    red = child<QSpinBox>(d, "redSpinBox")->value();
    clickButton(d, "validButton");
  });
  EXPECT_EQ(luminance, 128);
  EXPECT_EQ(opacity, 128);
  EXPECT_EQ(red, 0);
  // Accepting without an edit returns the invalid colour itself and not one built from the control
  // values.
  EXPECT_FALSE(chosen.isValid());
}

// Sends the event straight to the widget, without any hit test, so a position outside the frame
// can be delivered too.
void press(QWidget* frame, QPoint pos) {
  QMouseEvent event(QEvent::MouseButtonPress, pos, frame->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(frame, &event);
}

TEST(ColorDialog, ThePickFollowsTheSpectrumFormula) {
  QSize frameSize;
  const QColor chosen = choose(QColor(0, 0, 255, 90), true, [&](QDialog* d) {
    QWidget* frame = child<QWidget>(d, "spectreFrame");
    frameSize = frame->size();
    // Outside the frame: ignored.
    press(frame, QPoint(frame->width() + 3, 1));
    EXPECT_EQ(child<QSpinBox>(d, "blueSpinBox")->value(), 255);
    press(frame, QPoint(frame->width() - 1, frame->height() / 4));
    clickButton(d, "validButton");
  });
  // Guards the divisions below. If the callback never ran, the size is still the invalid default
  // and the test stops here.
  ASSERT_GT(frameSize.width(), 0);
  // The last column gives a hue of 1 / width, just above 0. With a frame of 200 x 100, for
  // example, the hue is 0.005 and the saturation 1 - 25 / 100 = 0.75.
  const float hue = 1.0f - float(frameSize.width() - 1) / float(frameSize.width());
  const float saturation = 1.0f - float(frameSize.height() / 4) / float(frameSize.height());
  QColor expected = QColor::fromHslF(hue, saturation, 0.5);
  EXPECT_EQ(chosen.rgb(), expected.rgb());
  // rgb() leaves alpha out, so it is checked separately: the pick replaces the initial 90 with
  // full opacity.
  EXPECT_EQ(chosen.alpha(), 255);
  // Qt reports a hue of -1 for a colour without one, so this also shows that the pick is not a
  // grey.
  EXPECT_GE(chosen.hslHueF(), 0.0);
}

} // namespace
