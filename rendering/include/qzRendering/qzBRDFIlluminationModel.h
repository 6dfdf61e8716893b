#pragma once

#include <qzRendering/qzIlluminationModelBuilderInterface.h>
#include <qzRendering/qzRenderingExport.h>

/// The BRDF shading model of the deferred light programs: its code puts the
/// model's GLSL file in place of the programs' ILLUMINATION_TEMPLATE marker.
/// Holds no data; any thread may call.
class QZRENDERING_EXPORT qzBRDFIlluminationModel : public qz::qzIlluminationModelBuilderInterface {
public:
  std::string getIlluminationModelCode() const override;
  std::string getIlluminationModelName() const override;
};
