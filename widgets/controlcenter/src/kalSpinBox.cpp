/*
 * Defines constructors and destructors for an integer and a floating-point box, both built on the
 * kalWheelOnFocus template.
 */
#include <KalControlCenter/kalSpinBox.h>

namespace kal {

kalSpinBox::kalSpinBox(QWidget* parent) : kalWheelOnFocus<QSpinBox>(parent) {}

kalSpinBox::~kalSpinBox() = default;

kalDoubleSpinBox::kalDoubleSpinBox(QWidget* parent) : kalWheelOnFocus<QDoubleSpinBox>(parent) {}

kalDoubleSpinBox::~kalDoubleSpinBox() = default;

} // namespace kal
