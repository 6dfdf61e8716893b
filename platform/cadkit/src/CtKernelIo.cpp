// The kernel, loading, saving, conversion and tessellation settings.

#include <cadkit/CtApi.h>

#include "IsolatedModelRead.h"
#include "KitSession.h"
#include "OcctSupport.h"
#include "StepModelWriter.h"

#include <Standard_Version.hxx>

#include <cmath>

using cadkit::KitSession;

namespace {

// The one load flag that LoadFile tests itself. Flags of 0x21 contain it, since 0x21 & 0x20 is
// 0x20, while 0x1F does not.
constexpr std::uint32_t kLoadHiddenObjects = 0x20;

// The finiteness test turns away infinities and NaN, the comparison zero and negative values.
bool isFinitePositive(double value) { return std::isfinite(value) && value > 0; }

} // namespace

CT_IO_ERROR CT_KERNEL_IO::InitializeKernel() {
  KitSession& session = KitSession::Edit();
  // A repeated call changes nothing and still succeeds. After ShutdownKernel the flag is false
  // again, so the next start silences Open CASCADE once more.
  if (!session.mStarted) {
    cadkit::silenceOpenCascade();
    session.mStarted = true;
  }
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::ShutdownKernel() {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  session.clearModel();
  session.mStarted = false;
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskVersion(CT_STR& version) {
  version = CT_STR(std::string("CAD kit stand-in over Open CASCADE ") + OCC_VERSION_COMPLETE);
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::LoadFile(const CT_STR& path, CT_OBJECT_ID& mainObject,
                                   std::uint32_t loadFlags, int, const CT_STR&) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // The session holds one model at a time, so UnloadModel has to come before a second load. Both
  // checks stand before the flags are stored: a refused call keeps the flags of the earlier load,
  // while a read that fails later has already replaced them.
  if (session.hasModel()) return IO_ERROR_MODEL_LOADED;
  session.mLastLoadFlags = loadFlags;
  return cadkit::IsolatedModelRead::read(session, path.str(), (loadFlags & kLoadHiddenObjects) != 0, mainObject);
}

CT_IO_ERROR CT_KERNEL_IO::UnloadModel() {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  session.clearModel();
  // Convert returns IO_ERROR_BAD_ARGUMENT after this until SetConvertConfiguration is called
  // again.
  session.mConvertFormat.clear();
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskMainObject(CT_OBJECT_ID& mainObject) {
  const KitSession& session = KitSession::Edit();
  // Id 0 stands for no main object. The argument is left as it was in that case.
  if (session.mMainObject == 0) return IO_ERROR_NO_MODEL;
  mainObject = session.mMainObject;
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskNbObjectsType(std::uint32_t& count, int type) {
  const KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  std::uint32_t found = 0;
  // Counts by kind through isKindOf rather than by equal type, walking all objects on each call. A
  // started session without objects gives 0 and IO_OK, not an error.
  for (const cadkit::KitObject& object : session.mObjects)
    if (cadkit::isKindOf(object.type, type)) ++found;
  count = found;
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskUnit(double& unit) {
  const KitSession& session = KitSession::Edit();
  if (!session.hasModel()) return IO_ERROR_NO_MODEL;
  unit = session.mUnit;
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskTesselationParameters(double& maxSag, double& maxLength,
                                                   double& maxAngle, double& interiorSag,
                                                   double& interiorLength, double& interiorAngle,
                                                   CT_LOGICAL& highQuality, int& vertexType,
                                                   int& normalType, int& indexType) {
  const KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  const cadkit::KitTessellation& t = session.mTessellation;
  // The session keeps one set of limits, so the interior values are reported as copies of the
  // outer ones.
  maxSag = interiorSag = t.maxSag;
  maxLength = interiorLength = t.maxLength;
  maxAngle = interiorAngle = t.maxAngle;
  highQuality = t.highQuality ? CT_TRUE : CT_FALSE;
  vertexType = normalType = CT_TESS_FLOAT;
  indexType = CT_TESS_UINT;
  return IO_OK;
}

// The three unnamed interior limits are ignored. All checks come before the assignment, so a
// refused call leaves the earlier settings whole. The angle is in degrees and may be 180 at most,
// and a maxLength of 0 is accepted where a maxSag of 0 is not.
CT_IO_ERROR CT_KERNEL_IO::ChangeTesselationParameters(double maxSag, double maxLength,
                                                      double maxAngle, double, double, double,
                                                      CT_LOGICAL highQuality, int vertexType,
                                                      int normalType, int indexType) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // BRepMesh needs a positive deviation and angle; the stand-in hands out
  // float vertices and normals and 32-bit indices only.
  if (!isFinitePositive(maxSag) || !isFinitePositive(maxAngle) || maxAngle > 180 ||
      !std::isfinite(maxLength) || maxLength < 0)
    return IO_ERROR_BAD_ARGUMENT;
  if (vertexType != CT_TESS_FLOAT || normalType != CT_TESS_FLOAT || indexType != CT_TESS_UINT)
    return IO_ERROR_NOT_SUPPORTED;
  // Faces that are already meshed keep their arrays. The new values reach such a face only once
  // CleanTesselation has dropped its mesh and AskTesselation is called again.
  session.mTessellation = {maxSag, maxLength, maxAngle, highQuality != CT_FALSE};
  return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::SaveFile(const CT_STR& path, const CT_STR& format, int) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // Tested before the model, so another format gives IO_ERROR_UNSUPPORTED_FORMAT even when nothing
  // is loaded. The comparison is exact: "STEP" is refused.
  if (format.str() != "Step") {
    cadkit::warn("the stand-in writes STEP files only, not the format \"" + format.str() + "\" (" +
                 path.str() + ")");
    return IO_ERROR_UNSUPPORTED_FORMAT;
  }
  if (session.mMainObject == 0) return IO_ERROR_NO_MODEL;
  cadkit::StepModelWriter writer(session);
  return writer.write(path.str());
}

CT_IO_ERROR CT_CONVERT_IO::SetConvertConfiguration(const CT_STR& configuration,
                                                   const CT_STR& format) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // Configuration and format are matched as a pair, so "Verdance" with "Jt" is refused although
  // each name is known. A refused pair leaves the earlier format in place.
  const bool known = (configuration.str() == "Verdance" && format.str() == "Step") ||
                     (configuration.str() == "JtOpen" && format.str() == "Jt");
  if (!known) return IO_ERROR_NOT_SUPPORTED;
  session.mConvertFormat = format.str();
  return IO_OK;
}

CT_IO_ERROR CT_CONVERT_IO::Convert(CT_OBJECT_ID mainObject, CT_LOGICAL) {
  // The stand-in's model is written as it is: converting only checks it.
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  if (session.mConvertFormat.empty()) return IO_ERROR_BAD_ARGUMENT;
  // The test against 0 is needed because mMainObject is 0 while there is no model, and an id of 0
  // would otherwise match it.
  return mainObject != 0 && mainObject == session.mMainObject ? IO_OK : IO_ERROR_UNKNOWN_OBJECT;
}
