/*
 * Multiplies a box's half area by its primitive count plus 4.
 */
#include <qzCommonAddOns/qzDefaultSAH.h>

float qzDefaultSAH::f(const qzBBox& box, unsigned count) const { return box.halfArea() * float(count + 4); }
