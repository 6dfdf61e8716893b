/*
 * Emits the defaulted destructor of qzSAHFunctionoid in a single translation unit.
 */
#include <qzCommonAddOns/qzSAHFunctionoid.h>

qzSAHFunctionoid::~qzSAHFunctionoid() = default;
