#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzCoreMeshDriver;
class qzUniversalStreamMeshDriver;
} // namespace qz

namespace of {

/// A container-stream mesh driver with the byte filters one user needs
/// registered on its stream, and the chain it writes with. One thread at a
/// time: the stream and the filters keep per-transfer state.
class LIVEGENCORE_EXPORT UniversalQebDriver {
public:
  enum Flags : int {
    RegisterInIoManager = 1,
    Compressors = 2,
    DeCompressors = 4,
    Cipherer = 8,
    DeCipherer = 16,
    LzmaSingleThread = 32,
    NoBadKeyError = 64,
  };

  explicit UniversalQebDriver(int flags);
  ~UniversalQebDriver();
  UniversalQebDriver(const UniversalQebDriver&) = delete;
  UniversalQebDriver& operator=(const UniversalQebDriver&) = delete;

  qz::qzCoreMeshDriver* editMeshDriver();
  qz::qzUniversalStreamMeshDriver* editUniversalMeshDriver();

  /// The compression device (if any) then AES when a key is given; the key
  /// goes to the first cipherer and decipherer registered.
  void configureUniversalDriver(ofBuildProperties::CompressionMethod method,
                                const std::vector<std::uint8_t>& key,
                                const std::vector<std::uint8_t>& iv);

  static qz::qzIoDeviceDelegable::DelegableType
  CompressionMethodToIoDeviceType(ofBuildProperties::CompressionMethod method);

private:
  std::vector<std::unique_ptr<qz::qzIoDeviceDelegable>> mDelegables;
  std::unique_ptr<qz::qzUniversalStreamMeshDriver> mMeshDriver;
  bool mRegistered = false;
};

/// The library's start and stop; counted, only the first and the last act.
LIVEGENCORE_EXPORT void initializeZeRirAro();
LIVEGENCORE_EXPORT void terminateZeRirAro();

/// Where mesh-driver definition files are sought: the program's resources,
/// then "./resources", "./bin/resources" and "../resources", taken from the
/// program's folder when it is known and from the working folder otherwise.
LIVEGENCORE_EXPORT std::vector<std::string> getQzMeshDriversDefFilesFolders();

} // namespace of
