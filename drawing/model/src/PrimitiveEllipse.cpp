/*
 * Gives a PrimitiveShape the type name under which it is stored and created; geometry and style
 * come from the base.
 */
#include <Drawing/PrimitiveEllipse.h>

namespace kv::drawing::model {

const QString PrimitiveEllipse::sType = QStringLiteral("Ellipse");

PrimitiveEllipse::PrimitiveEllipse(QObject* parent) : PrimitiveShape(parent) {}
PrimitiveEllipse::~PrimitiveEllipse() = default;

QString PrimitiveEllipse::type() const { return sType; }

} // namespace kv::drawing::model
