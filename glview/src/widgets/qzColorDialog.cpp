/*
 * A modal colour picker with a spectrum, sliders, number fields and sixteen preset buttons. Each
 * of these inputs builds a complete colour and passes it to setNewColor, which stores it in
 * mNewColor and brings the other controls, the swatch and the gradients in line with it. Signals
 * of the controls are blocked during that update, so a change does not echo back. GetColor wraps
 * the whole run: it shows the dialog and returns either the new colour or the initial one.
 */
#include <qzGlView/qzColorDialog.h>
#include <qzGlView/qzMovableObject.h>
#include <qzGlView/qzQtUtils.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace qz {

namespace {

// Serves the form struct, which is no QObject and so has no tr of its own.
QString tr(const char* text) { return QCoreApplication::translate("ColorDialog", text); }

// The ids in these rules are the object names given in setupUi; renaming a widget there silently
// drops its styling.
const char kDialogStyleSheet[] =
    "#opacitySlider::handle:horizontal, #luminanceSlider::handle:horizontal {\n"
    "border: 3px solid #666666;\n"
    "border-radius:8px;\n"
    "width:10px;\n"
    "margin:1px 1px;\n"
    "background:transparent;\n"
    "}\n"
    "#opacitySlider::groove:horizontal, #luminanceSlider::groove:horizontal {\n"
    "border: 1px solid #999999;\n"
    "margin:0px;\n"
    "border-radius: 10px;\n"
    "height:18px;\n"
    "}\n"
    "#opacitySliderBackground {\n"
    "background-image:url(:/resources/checker.png);border-radius:10px;margin:0px 3px 0px 0px\n"
    "}\n"
    "#colorSampleFrame {\n"
    "background-image:url(:/resources/checker.png); border:none;\n"
    "}";

// The basic colours, button 1 to 16, as the colour-name parser reads them.
const char* const kBasicColors[16] = {"black",  "navy",       "blue",   "DeepSkyBlue", "Green",  "Chartreuse",
                                      "MediumTurquoise", "Maroon", "Purple", "LightGreen", "Orchid", "SandyBrown",
                                      "Red",    "Orange",     "Yellow", "white"};

// Style sheet notation with alpha from 0 to 255: half-transparent red becomes "rgba(255,0,0,128)".
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
// Ignores the colour's own alpha, so that the slider gradients show the full shade even when the
// chosen colour is transparent.
QString opaque(const QColor& c) { return QStringLiteral("rgba(%1,%2,%3,255)").arg(c.red()).arg(c.green()).arg(c.blue()); }

QHBoxLayout* rowLayout(QWidget* owner, const char* name, int left, int top, int right, int bottom) {
  auto* layout = new QHBoxLayout(owner);
  layout->setObjectName(QString::fromLatin1(name));
  // A margin of -1 leaves that side to the default of the current style.
  layout->setContentsMargins(left, top, right, bottom);
  return layout;
}

// Returns the base type, so callers cast back to the class they have just created in the same
// expression; that is why a static_cast is enough.
QWidget* named(QWidget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

} // namespace

namespace impl {

// Plain pointers to widgets that their Qt parents own; only the ones needed after setup are kept
// here.
struct ColorDialogForm {
  QWidget* headerFrame;
  QLabel* label;
  QPushButton* closeButton;
  QWidget* spectreFrame;
  QLabel* label_6;
  QWidget* parametersFrame;
  QSlider* luminanceSlider;
  QWidget* opacitySliderBackground;
  QSlider* opacitySlider;
  QWidget* extraFrame;
  QWidget* composanteFrame;
  QWidget* alphaFrame;
  QSpinBox* redSpinBox;
  QSpinBox* greenSpinBox;
  QSpinBox* blueSpinBox;
  QSpinBox* alphaSpinBox;
  QWidget* initialColor;
  QWidget* newColor;
  QPushButton* colorButtons[16];
  QPushButton* validButton;
  QPushButton* cancelButton;

  // One row of the red, green, blue and alpha column.
  QSpinBox* componentRow(QWidget* column, QVBoxLayout* columnLayout, const char* rowName, const char* labelName,
                         const char* text, const char* spinName, QWidget** row = nullptr) {
    auto* widget = named(new QWidget(column), rowName);
    auto* layout = rowLayout(widget, "horizontalLayout", -1, 0, -1, 0);
    auto* label = static_cast<QLabel*>(named(new QLabel(widget), labelName));
    label->setMaximumSize(QSize(24, 16777215));
    label->setText(tr(text));
    layout->addWidget(label);
    auto* spin = static_cast<QSpinBox*>(named(new QSpinBox(widget), spinName));
    // The same range as a QColor channel, so a value from the field can be passed on without a
    // check.
    spin->setRange(0, 255);
    layout->addWidget(spin);
    columnLayout->addWidget(widget);
    // Only the alpha row is requested by the caller: the constructor needs the whole row, label
    // included, to hide it.
    if (row) *row = widget;
    return spin;
  }

  void setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("ColorDialog"));
    dialog->resize(563, 621);
    dialog->setStyleSheet(QString::fromLatin1(kDialogStyleSheet));
    auto* top = new QVBoxLayout(dialog);
    top->setSpacing(9);
    top->setObjectName(QStringLiteral("verticalLayout"));

    headerFrame = named(new QWidget(dialog), "headerFrame");
    auto* header = rowLayout(headerFrame, "horizontalLayout", 0, 0, 0, 0);
    label = static_cast<QLabel*>(named(new QLabel(headerFrame), "label"));
    label->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    label->setMinimumSize(QSize(0, 32));
    label->setMaximumSize(QSize(16777215, 32));
    header->addWidget(label);
    closeButton = static_cast<QPushButton*>(named(new QPushButton(headerFrame), "closeButton"));
    closeButton->setMaximumSize(QSize(24, 24));
    header->addWidget(closeButton);
    top->addWidget(headerFrame);

    spectreFrame = named(new QWidget(dialog), "spectreFrame");
    auto* spectre = rowLayout(spectreFrame, "horizontalLayout_2", 0, 0, 0, 0);
    spectre->setSpacing(0);
    label_6 = static_cast<QLabel*>(named(new QLabel(spectreFrame), "label_6"));
    label_6->setPixmap(QPixmap(QStringLiteral(":/resources/spectre.png")));
    label_6->setScaledContents(true);
    spectre->addWidget(label_6);
    top->addWidget(spectreFrame);

    parametersFrame = named(new QWidget(dialog), "parametersFrame");
    parametersFrame->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    auto* parameters = new QVBoxLayout(parametersFrame);
    parameters->setSpacing(12);
    parameters->setObjectName(QStringLiteral("verticalLayout_2"));
    parameters->setContentsMargins(0, -1, 0, -1);
    luminanceSlider = static_cast<QSlider*>(named(new QSlider(Qt::Horizontal, parametersFrame), "luminanceSlider"));
    luminanceSlider->setFixedHeight(20);
    // Matches the 0 to 255 scale of HSL lightness that setNewColor writes here and the slider's
    // slot reads.
    luminanceSlider->setRange(0, 255);
    luminanceSlider->setSingleStep(1);
    luminanceSlider->setPageStep(16);
    // This and the other start values are set before connectSlotsByName runs, so they do not reach
    // the slots of a half-built dialog.
    luminanceSlider->setValue(128);
    // A start gradient only; setNewColor replaces it with one made from the chosen colour.
    luminanceSlider->setStyleSheet(QStringLiteral(
        "#luminanceSlider::groove:horizontal {background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
        "#000000,stop:0.5 #44DD44 stop:1 #FFFFFF); }"));
    parameters->addWidget(luminanceSlider);
    // This frame carries the checker picture, which shows through the transparent end of the
    // slider's gradient. Hiding the frame hides the slider too.
    opacitySliderBackground = named(new QWidget(parametersFrame), "opacitySliderBackground");
    opacitySliderBackground->setFixedHeight(20);
    auto* opacityRow = rowLayout(opacitySliderBackground, "horizontalLayout_3", 0, 0, 0, 0);
    opacityRow->setSpacing(0);
    opacitySlider = static_cast<QSlider*>(named(new QSlider(Qt::Horizontal, opacitySliderBackground), "opacitySlider"));
    opacitySlider->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    opacitySlider->setRange(0, 255);
    opacitySlider->setValue(128);
    opacitySlider->setStyleSheet(QStringLiteral(
        "#opacitySlider::groove:horizontal{ background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
        "rgba(0,0,0,0), stop:1 rgba(68,221,68,255));}"));
    opacityRow->addWidget(opacitySlider);
    parameters->addWidget(opacitySliderBackground);
    top->addWidget(parametersFrame);

    extraFrame = named(new QWidget(dialog), "extraFrame");
    extraFrame->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    auto* extra = rowLayout(extraFrame, "horizontalLayout_4", 0, 0, 0, 0);
    composanteFrame = named(new QWidget(extraFrame), "composanteFrame");
    auto* components = new QVBoxLayout(composanteFrame);
    components->setSpacing(6);
    components->setObjectName(QStringLiteral("verticalLayout_3"));
    components->setContentsMargins(0, 0, 12, 0);
    redSpinBox = componentRow(composanteFrame, components, "widget_8", "label_2", "R", "redSpinBox");
    greenSpinBox = componentRow(composanteFrame, components, "widget_10", "label_4", "G", "greenSpinBox");
    blueSpinBox = componentRow(composanteFrame, components, "widget_11", "label_5", "B", "blueSpinBox");
    alphaSpinBox = componentRow(composanteFrame, components, "alphaFrame", "label_3", "A", "alphaSpinBox", &alphaFrame);
    // Takes up the spare height, so the rows stay together at the top, also when the alpha row is
    // hidden.
    components->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    extra->addWidget(composanteFrame);

    QWidget* widget_7 = named(new QWidget(extraFrame), "widget_7");
    auto* samples = new QVBoxLayout(widget_7);
    samples->setSpacing(6);
    samples->setObjectName(QStringLiteral("verticalLayout_4"));
    samples->setContentsMargins(0, 0, -1, 0);
    QWidget* widget_3 = named(new QWidget(widget_7), "widget_3");
    widget_3->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    auto* sampleColumn = new QVBoxLayout(widget_3);
    sampleColumn->setSpacing(0);
    sampleColumn->setObjectName(QStringLiteral("verticalLayout_5"));
    sampleColumn->setContentsMargins(0, 0, 0, 0);
    QWidget* widget_2 = named(new QWidget(widget_3), "widget_2");
    widget_2->setMaximumSize(QSize(16777215, 16));
    auto* captions = rowLayout(widget_2, "horizontalLayout_5", 0, 0, 0, 6);
    auto* label_7 = static_cast<QLabel*>(named(new QLabel(widget_2), "label_7"));
    label_7->setAlignment(Qt::AlignCenter);
    label_7->setText(tr("previous"));
    captions->addWidget(label_7);
    auto* label_8 = static_cast<QLabel*>(named(new QLabel(widget_2), "label_8"));
    label_8->setMaximumSize(QSize(16777215, 16));
    label_8->setAlignment(Qt::AlignCenter);
    label_8->setText(tr("new"));
    captions->addWidget(label_8);
    sampleColumn->addWidget(widget_2);
    QWidget* colorSampleFrame = named(new QWidget(widget_3), "colorSampleFrame");
    auto* swatches = rowLayout(colorSampleFrame, "horizontalLayout_6", 0, 0, 0, 0);
    swatches->setSpacing(0);
    initialColor = named(new QWidget(colorSampleFrame), "initialColor");
    // Stays unstyled until setInitialColor paints the previous colour on it.
    initialColor->setStyleSheet(QString());
    swatches->addWidget(initialColor);
    newColor = named(new QWidget(colorSampleFrame), "newColor");
    swatches->addWidget(newColor);
    sampleColumn->addWidget(colorSampleFrame);
    samples->addWidget(widget_3);
    auto* label_9 = static_cast<QLabel*>(named(new QLabel(widget_7), "label_9"));
    label_9->setText(tr("Basic colors"));
    samples->addWidget(label_9);
    // Placeholder colours; initializeBasicColors overwrites them with those from kBasicColors.
    static const char* const placeholders[16] = {
        "background-color:red",   "background-color:aliceBlue", "background-color:darkgreen",
        "background-color:green", "background-color:purple",    "background-color:white",
        "background-color:white", "background-color:white",     "background-color:white",
        "background-color:white", "background-color:white",     "background-color:white",
        "background-color:white", "background-color:white",     "background-color:white",
        "background-color:white"};
    for (int row = 0; row < 2; ++row) {
      QWidget* colorRow = new QWidget(widget_7);
      colorRow->setObjectName(QStringLiteral("colorRow%1").arg(row + 1));
      auto* rowLayoutOf = rowLayout(colorRow, row == 0 ? "horizontalLayout_7" : "horizontalLayout_8", 0, 0, 0, 0);
      // Row 0 takes buttons 0 to 7 and row 1 takes 8 to 15. Names count from 1, so index 8 is
      // "colorButton_9".
      for (int i = 8 * row; i < 8 * row + 8; ++i) {
        auto* button = new QPushButton(colorRow);
        button->setObjectName(QStringLiteral("colorButton_%1").arg(i + 1));
        button->setFixedSize(24, 24);
        button->setStyleSheet(QString::fromLatin1(placeholders[i]));
        button->setProperty("class", QStringList{QStringLiteral("colorButton"), QStringLiteral("tinyColorButton")});
        rowLayoutOf->addWidget(button);
        colorButtons[i] = button;
      }
      samples->addWidget(colorRow);
    }
    extra->addWidget(widget_7);
    top->addWidget(extraFrame);

    QWidget* footerFrame = named(new QWidget(dialog), "footerFrame");
    auto* footer = rowLayout(footerFrame, "horizontalLayout_9", -1, 18, -1, 9);
    footer->addItem(new QSpacerItem(366, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    validButton = static_cast<QPushButton*>(named(new QPushButton(footerFrame), "validButton"));
    validButton->setMinimumSize(QSize(100, 0));
    validButton->setText(tr("OK"));
    validButton->setProperty("class", tr("raisedButton"));
    footer->addWidget(validButton);
    cancelButton = static_cast<QPushButton*>(named(new QPushButton(footerFrame), "cancelButton"));
    cancelButton->setMinimumSize(QSize(100, 0));
    cancelButton->setText(tr("CANCEL"));
    cancelButton->setProperty("class", tr("raisedButton"));
    footer->addWidget(cancelButton);
    top->addWidget(footerFrame);

    // The order in which Tab visits the controls. setTabOrder links two widgets at a time, so the
    // list is walked in pairs.
    QWidget* order[] = {validButton,   cancelButton,    redSpinBox,    greenSpinBox, blueSpinBox,
                        alphaSpinBox,  luminanceSlider, opacitySlider, closeButton};
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
    // previous still points at closeButton here, which joins the preset buttons to the end of the
    // chain.
    for (QPushButton* button : colorButtons) {
      QWidget::setTabOrder(previous, button);
      previous = button;
    }

    dialog->setWindowTitle(tr("Dialog"));
    dialog->setProperty("class", tr("defaultBack"));
    label->setText(tr("Choose color"));
    closeButton->setText(QString());
    label_6->setText(QString());
    // Has to come last: it matches slots such as on_redSpinBox_valueChanged to children by object
    // name, so these must exist and be named by now.
    QMetaObject::connectSlotsByName(dialog);
  }
};

} // namespace impl

ColorDialog::ColorDialog(bool showAlpha, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mUi(new impl::ColorDialogForm) {
  mUi->setupUi(this);
  mMovableObject = new qzMovableObject(this);
  // Needs the header frame, so it comes after setupUi.
  mMovableObject->setAnchorObject(mUi->headerFrame, this);
  mMovableObject->setExpandOnDlbClick(false);
  // A child of the spectrum frame, so its position is in the same coordinates as the mouse events
  // handled in eventFilter. Created after label_6, it is drawn on top of the picture.
  mCursor = new QLabel(mUi->spectreFrame);
  mCursor->setPixmap(QPixmap(QStringLiteral(":/resources/rounded_border.png")));
  mCursor->setScaledContents(true);
  mCursor->setMaximumSize(16, 16);
  // Both alpha controls go together. Hiding them does not remove the alpha value from the colour
  // itself.
  mUi->alphaFrame->setVisible(showAlpha);
  mUi->opacitySliderBackground->setVisible(showAlpha);
  // The picture label covers the frame, but a plain label ignores mouse events, so they travel up
  // to the frame and reach this filter.
  mUi->spectreFrame->installEventFilter(this);
  initializeBasicColors();
}

ColorDialog::~ColorDialog() {
  delete mMovableObject;
  // Deleted ahead of its parent, which is allowed: the label takes itself off the frame's list of
  // children.
  delete mCursor;
  delete mUi;
}

// Blocks until the dialog closes. Cancel and the close button both reject it, and the caller then
// gets back exactly the colour it passed in.
QColor ColorDialog::GetColor(const QColor& initial, bool showAlpha, QWidget* parent) {
  ColorDialog dialog(showAlpha, parent, Qt::WindowFlags());
  dialog.setInitialColor(initial);
  return dialog.exec() == QDialog::Accepted ? dialog.getNewColor() : initial;
}

void ColorDialog::initializeBasicColors() {
  // The buttons are found in the order they were created, first row before second, so index n
  // matches kBasicColors[n]: the first button is black and the last one white.
  const QList<QPushButton*> buttons = findChildren<QPushButton*>(QRegularExpression(QStringLiteral("colorButton_*")));
  // The second bound keeps n inside kBasicColors if more buttons ever match the pattern.
  for (int n = 0; n < buttons.size() && n < 16; ++n) {
    const QColor c(QString::fromLatin1(kBasicColors[n]));
    // The colour travels with the button as text in the form "#aarrggbb", such as "#ffff0000" for
    // red, and the click handler parses it again.
    buttons[n]->setProperty("color", qzQtUtils::GetHexColorName(c));
    buttons[n]->setStyleSheet(QStringLiteral("background-color:%1;").arg(rgba(c)));
    connect(buttons[n], &QPushButton::clicked, this, &ColorDialog::onBasicColorButtonsClicked);
  }
}

// The presets are opaque, so a click also sets alpha to 255, whatever it was before. Text that
// does not parse leaves the current colour alone.
void ColorDialog::onBasicColorButtonsClicked() {
  const QColor c = qzQtUtils::GetColorFromHex(sender()->property("color").toString());
  if (c.isValid()) setNewColor(c);
}

void ColorDialog::setInitialColor(const QColor& color) {
  mUi->initialColor->setStyleSheet(QStringLiteral("background-color:%1;").arg(rgba(color)));
  mInitialColor = color;
  // The new colour starts out equal to the previous one, so accepting without a change returns the
  // same colour.
  setNewColor(color);
}

void ColorDialog::setNewColor(const QColor& color) {
  // Ends repeated updates early. QColor compares the colour model as well, so the same shade held
  // once as RGB and once as HSL counts as different and passes through.
  if (color == mNewColor) return;
  // Stored before the controls are touched, because updateCursorPosition reads mNewColor and not
  // the parameter.
  mNewColor = color;
  QWidget* quiet[] = {mUi->redSpinBox,   mUi->greenSpinBox,  mUi->blueSpinBox,
                      mUi->alphaSpinBox, mUi->opacitySlider, mUi->luminanceSlider};
  // Without this, each setValue would call its slot and enter setNewColor again. The luminance
  // slot in particular rebuilds the colour from rounded HSL values, which could shift the colour
  // that was just set.
  for (QWidget* w : quiet) w->blockSignals(true);
  mUi->redSpinBox->setValue(color.red());
  mUi->greenSpinBox->setValue(color.green());
  mUi->blueSpinBox->setValue(color.blue());
  mUi->alphaSpinBox->setValue(color.alpha());
  mUi->opacitySlider->setValue(color.alpha());
  // Lightness is the HSL one, the mean of the strongest and weakest channel: pure red shows near
  // the middle of the slider, not at its end.
  mUi->luminanceSlider->setValue(color.lightness());
  updateCursorPosition();
  for (QWidget* w : quiet) w->blockSignals(false);
  mUi->newColor->setStyleSheet(QStringLiteral(" background-color: %1;").arg(rgba(color)));
  // Runs from transparent to the full colour, so the slider previews what each alpha value looks
  // like.
  mUi->opacitySlider->setStyleSheet(
      QStringLiteral("#opacitySlider::groove:horizontal{ background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
                     "rgba(0,0,0,0), stop:1 %1);}")
          .arg(opaque(color)));
  // The middle stop is the pure shade: the same hue and saturation at half lightness, between
  // black and white. A grey has a hue of -1, which fromHsl accepts.
  const QColor middle = QColor::fromHsl(color.hslHue(), color.hslSaturation(), 128, 255);
  mUi->luminanceSlider->setStyleSheet(
      QStringLiteral("#luminanceSlider::groove:horizontal {background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
                     "#000000,stop:0.5 %1 stop:1 #FFFFFF);}")
          .arg(opaque(middle)));
}

namespace {
// The new colour with one channel replaced.
QColor withChannel(QColor c, void (QColor::*set)(int), int value) {
  (c.*set)(value);
  return c;
}
} // namespace

// withChannel changes a copy. setNewColor must still find the old value in mNewColor, or its
// comparison would see no change and skip the update.
void ColorDialog::on_redSpinBox_valueChanged(int value) { setNewColor(withChannel(mNewColor, &QColor::setRed, value)); }

void ColorDialog::on_greenSpinBox_valueChanged(int value) {
  setNewColor(withChannel(mNewColor, &QColor::setGreen, value));
}

void ColorDialog::on_blueSpinBox_valueChanged(int value) {
  setNewColor(withChannel(mNewColor, &QColor::setBlue, value));
}

void ColorDialog::on_alphaSpinBox_valueChanged(int value) {
  setNewColor(withChannel(mNewColor, &QColor::setAlpha, value));
}

// Slider and number field edit the same alpha value; setNewColor then sets both of them.
void ColorDialog::on_opacitySlider_valueChanged(int value) { on_alphaSpinBox_valueChanged(value); }

void ColorDialog::on_luminanceSlider_valueChanged(int value) {
  QColor c = mNewColor;
  // The result is held as HSL, so hue and saturation survive at lightness 0 and 255, where RGB
  // could not express them. Dragging to black and back therefore returns to the same shade.
  c.setHsl(c.hslHue(), c.hslSaturation(), value, c.alpha());
  setNewColor(c);
}

void ColorDialog::on_validButton_clicked() { accept(); }

void ColorDialog::on_cancelButton_clicked() { reject(); }

void ColorDialog::on_closeButton_clicked() { reject(); }

bool ColorDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The event type is tested before the cast below, which is valid only for mouse events. Press,
  // move and release are treated alike, so a click and a drag both pick a colour.
  if (watched == mUi->spectreFrame &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)) {
    const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
    // While a button is held, positions outside the frame arrive too and are skipped. An empty
    // frame contains no point, so the divisions below cannot meet a zero size.
    if (mUi->spectreFrame->rect().contains(pos)) {
      // Hue falls from left to right and saturation from top to bottom. In a frame of 360 x 200,
      // the point (90, 50) gives hue 0.75 and saturation 0.75. Lightness is fixed at one half, so
      // picking here resets the luminance slider to the middle.
      const float hue = 1.0f - float(pos.x()) / float(mUi->spectreFrame->width());
      const float saturation = 1.0f - float(pos.y()) / float(mUi->spectreFrame->height());
      QColor picked = QColor::fromHslF(hue, saturation, 0.5, mNewColor.alphaF());
      // Makes the pick opaque, in place of the alpha handed to fromHslF.
      picked.setAlpha(255);
      setNewColor(picked);
    }
  }
  return false;
}

// The marker's place depends on the size of the spectrum frame, so it is worked out again when the
// dialog changes size.
void ColorDialog::resizeEvent(QResizeEvent*) { updateCursorPosition(); }

void ColorDialog::updateCursorPosition() {
  if (!mCursor) return;
  const double hue = mNewColor.hslHueF(), saturation = mNewColor.hslSaturationF();
  const int w = mCursor->width(), h = mCursor->height();
  // The inverse of the mapping in eventFilter, less half the marker's size so that its centre sits
  // on the colour: hue 0.75 in a frame 360 wide gives 90, and a marker 16 wide then starts at 83.
  const int x = int((1.0 - hue) * mUi->spectreFrame->width()) - (w - 1) / 2;
  const int y = int((1.0 - saturation) * mUi->spectreFrame->height()) - (h - 1) / 2;
  mCursor->move(x, y);
}

} // namespace qz
