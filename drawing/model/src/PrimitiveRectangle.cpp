/*
 * Gives a PrimitiveShape the type name that the model's creator table uses as its key; the rest is
 * inherited.
 */
#include <Drawing/PrimitiveRectangle.h>

namespace kv::drawing::model {

const QString PrimitiveRectangle::sType = QStringLiteral("Rectangle");

PrimitiveRectangle::PrimitiveRectangle(QObject* parent) : PrimitiveShape(parent) {}
PrimitiveRectangle::~PrimitiveRectangle() = default;

QString PrimitiveRectangle::type() const { return sType; }

} // namespace kv::drawing::model
