#include <qzRendering/qzBRDFIlluminationModel.h>
#include <qzRendering/qzPhongIlluminationModel.h>

// The texts are part of the light shaders' cache names and sources: kept
// byte for byte, the space before the last line break included.

std::string qzPhongIlluminationModel::getIlluminationModelCode() const {
  return "#define ILLUMINATION_MODEL\n"
         "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/Phong.inc\") \n";
}

std::string qzPhongIlluminationModel::getIlluminationModelName() const { return "PHONG"; }

std::string qzBRDFIlluminationModel::getIlluminationModelCode() const {
  return "#define ILLUMINATION_MODEL\n"
         "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/BRDF/brdf.inc\") \n";
}

std::string qzBRDFIlluminationModel::getIlluminationModelName() const { return "BRDF"; }
