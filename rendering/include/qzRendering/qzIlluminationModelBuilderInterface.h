#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <string>

namespace qz {

/// An illumination model (BRDF, Phong, ...) that light shaders are derived
/// with: its code goes in front of the light shader, its name into the
/// variant's name.
class QZRENDERING_EXPORT qzIlluminationModelBuilderInterface {
public:
  virtual ~qzIlluminationModelBuilderInterface();
  virtual std::string getIlluminationModelCode() const = 0;
  virtual std::string getIlluminationModelName() const = 0;
};

} // namespace qz
