#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QColor>
#include <QDialog>

class QLabel;

namespace qz {

class qzMovableObject;

namespace impl {
struct ColorDialogForm;
}

/// The system's colour chooser: a frameless modal dialog with a hue by
/// saturation spectrum, lightness and opacity sliders, red, green, blue and
/// alpha spin boxes, the previous and new colours and sixteen basic
/// colours. Used only through GetColor. Texts in the translation context
/// "ColorDialog". GUI thread only.
class QZGLVIEW_EXPORT ColorDialog : public QDialog {
  Q_OBJECT
public:
  /// Runs the dialog modally: the chosen colour on OK, else the initial
  /// colour unchanged (CANCEL, the close button, Escape).
  static QColor GetColor(const QColor& initial, bool showAlpha, QWidget* parent = nullptr);

  ~ColorDialog() override;

protected:
  QColor getNewColor() const { return mNewColor; }
  void setInitialColor(const QColor& color);
  void setNewColor(const QColor& color);
  void initializeBasicColors();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

protected slots:
  void on_redSpinBox_valueChanged(int value);
  void on_greenSpinBox_valueChanged(int value);
  void on_blueSpinBox_valueChanged(int value);
  void on_alphaSpinBox_valueChanged(int value);
  void on_opacitySlider_valueChanged(int value);
  void on_luminanceSlider_valueChanged(int value);
  void on_validButton_clicked();
  void on_cancelButton_clicked();
  void on_closeButton_clicked();
  void onBasicColorButtonsClicked();
  void updateCursorPosition();

private:
  ColorDialog(bool showAlpha, QWidget* parent, Qt::WindowFlags flags);

  impl::ColorDialogForm* mUi;
  qzMovableObject* mMovableObject;
  QColor mInitialColor;
  QColor mNewColor;
  QLabel* mCursor = nullptr;
};

} // namespace qz
