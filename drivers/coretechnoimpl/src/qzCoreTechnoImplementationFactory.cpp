/*
 * Makes a new implementation per call, or null when the object's memory cannot be had.
 */
#include <qzCoreTechnoImplementation/qzCoreTechnoImplementationFactory.h>

#include "qzCoreTechnoImplementation.h"

#include <new>

qzCt::qzCoreTechnoInterface* getCoreTechnoImplementation() {
  return new (std::nothrow) qzCt::qzCoreTechnoImplementation();
}
