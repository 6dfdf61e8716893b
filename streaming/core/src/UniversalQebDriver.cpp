/*
 * Wraps a mesh driver whose stream can pass through compression and AES filters, and starts and
 * stops the libraries this needs. The constructor creates the filters that the flags ask for and
 * enters them in the driver's stream, while configureUniversalDriver() later selects which of them
 * a save goes through. The filters belong to this object and the stream merely refers to them,
 * which fixes the order of teardown. The start and stop functions share one counter, so they can
 * be nested in pairs.
 */
#include <LiveGenCore/UniversalQebDriver.h>

#include <HttpKit/HttpKitInit.h>
#include <LiveGenCore/SourceModelPsMetadata.h>
#include <qzCompress/LzmaIoDeviceCompressor.h>
#include <qzCompress/LzmaIoDeviceDeCompressor.h>
#include <qzCompress/ZipIoDeviceCompressor.h>
#include <qzCompress/ZipIoDeviceDeCompressor.h>
#include <qzCompress/qzCompressInit.h>
#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>
#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzRttiInterface.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemInit.h>

namespace of {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Stands for no compression: configureUniversalDriver() leaves this type out of the chain instead
// of looking for a filter.
constexpr qz::qzIoDeviceDelegable::DelegableType kRawType = 257;
constexpr qz::qzIoDeviceDelegable::DelegableType kAesType = 513;

qz::impl::LibInitCounter& counter() {
  // Being local to the function, the counter is built on first use and does not depend on the
  // order in which files initialise their statics.
  static qz::impl::LibInitCounter sCounter("LiveGenCore", true);
  return sCounter;
}

} // namespace

UniversalQebDriver::UniversalQebDriver(int flags)
    : mMeshDriver(std::make_unique<qz::qzUniversalStreamMeshDriver>()),
      mRegistered((flags & RegisterInIoManager) != 0) {
  auto adopt = [this](std::unique_ptr<qz::qzIoDeviceDelegable> filter) {
    // Registered before the move, because filter.get() would be null afterwards. The stream gets a
    // plain pointer and mDelegables keeps the ownership.
    mMeshDriver->editStream().registerIoDeviceDelegable(filter.get());
    mDelegables.push_back(std::move(filter));
  };
  if (flags & Compressors) {
    auto lzma = std::make_unique<qz::lzma::LzmaIoDeviceCompressor>(5 * kMiB, kMiB,
                                                                   (flags & LzmaSingleThread) == 0);
    lzma->setCompressionLevel(5);
    adopt(std::move(lzma));
  }
  if (flags & DeCompressors) {
    auto lzma = std::make_unique<qz::lzma::LzmaIoDeviceDeCompressor>(kMiB, 5 * kMiB);
    lzma->setRecycleMemory(true);
    adopt(std::move(lzma));
  }
  if (flags & Compressors) {
    auto zip = std::make_unique<qz::zip::ZipIoDeviceCompressor>(qz::zip::ZipIoDeviceCompressor::ZLIB_CONTAINER, kMiB);
    zip->setCompressionLevel(6);
    adopt(std::move(zip));
  }
  if (flags & DeCompressors)
    adopt(std::make_unique<qz::zip::ZipIoDeviceDeCompressor>(qz::zip::ZipIoDeviceDeCompressor::ZLIB_CONTAINER, kMiB,
                                                             4 * kMiB));
  if (flags & Cipherer) adopt(std::make_unique<qz::qzIoDeviceAesCipherer>(kMiB));
  if (flags & DeCipherer) {
    auto aes = std::make_unique<qz::qzIoDeviceAesDeCipherer>(kMiB);
    aes->setOutputErrorWhenBadKey((flags & NoBadKeyError) == 0);
    adopt(std::move(aes));
  }
  // Without an I/O manager there is no registry to join; the driver still
  // works for callers that hand it around themselves.
  if (mRegistered && !qz::qzIoManager::exists()) mRegistered = false;
  if (mRegistered) qz::qzIoManager::edit().editMeshManager().registerDriver(mMeshDriver.get(), false);
}

UniversalQebDriver::~UniversalQebDriver() {
  // The stream holds plain pointers to the filters, so they are taken out of it before clear()
  // destroys them.
  for (auto& filter : mDelegables) mMeshDriver->editStream().unregisterIoDeviceDelegable(filter.get());
  mDelegables.clear();
  // The I/O manager may have gone before this object, so its existence is asked again here.
  if (mRegistered && qz::qzIoManager::exists())
    qz::qzIoManager::edit().editMeshManager().unregisterDriver(mMeshDriver.get());
}

qz::qzCoreMeshDriver* UniversalQebDriver::editMeshDriver() { return mMeshDriver.get(); }

qz::qzUniversalStreamMeshDriver* UniversalQebDriver::editUniversalMeshDriver() { return mMeshDriver.get(); }

void UniversalQebDriver::configureUniversalDriver(ofBuildProperties::CompressionMethod method,
                                                  const std::vector<std::uint8_t>& key,
                                                  const std::vector<std::uint8_t>& iv) {
  // Zip with a key gives the chain {258, 513}; raw without a key gives an empty one. The chain set
  // here concerns saving.
  qz::qzUniversalStream::tTypes chain;
  const auto type = CompressionMethodToIoDeviceType(method);
  if (type != kRawType) chain.push_back(type);
  // An empty key keeps AES out of the chain but leaves credentials set by an earlier call in the
  // filters.
  if (!key.empty()) {
    chain.push_back(kAesType);
    bool cipherer = false;
    bool decipherer = false;
    for (auto& filter : mDelegables) {
      // The list mixes compressors and ciphers, so the casts pick out the AES filters. Which of
      // them exist depends on the constructor's flags, and the first of each kind receives the
      // key.
      if (auto* aes = dynamic_cast<qz::qzIoDeviceAesCipherer*>(filter.get()); aes && !cipherer) {
        aes->setCredentials(key, iv);
        aes->addMd5(false);
        cipherer = true;
      } else if (auto* aesd = dynamic_cast<qz::qzIoDeviceAesDeCipherer*>(filter.get()); aesd && !decipherer) {
        aesd->setCredentials(key, iv);
        decipherer = true;
      }
    }
  }
  mMeshDriver->editStream().setSaveDelegableChain(chain);
}

qz::qzIoDeviceDelegable::DelegableType
UniversalQebDriver::CompressionMethodToIoDeviceType(ofBuildProperties::CompressionMethod method) {
  switch (method) {
  case ofBuildProperties::CL_Raw: return kRawType;
  case ofBuildProperties::CL_Zip: return 258;
  case ofBuildProperties::CL_Lzma: return 259;
  // An unknown method is logged and then saved uncompressed, so the caller gets no other sign of
  // it.
  default:
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
        << "Unmanaged Compression level enum " << int(method) << " default to CL_Raw";
    return kRawType;
  }
}

void initializeZeRirAro() {
  // Nested starts just raise the count; the libraries are brought up once.
  if (!counter().incrementInitCounter()) return;
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeCompress();
  // Certificates are checked unless a caller turns it off for one request.
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  qz::initializeQzSceneGraph();
  qz::pg::initializeLibrary();
  qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr()) << "LiveGenCore: no module integrity check";
  // Comes last, as registering the type relies on the scene graph library being up.
  SourceModelPsMetadata::RegisterFactory();
}

void terminateZeRirAro() {
  // A stop without a start must not leave the count below zero: the next
  // start would then do nothing and the libraries would stay down.
  if (!counter().isInitialized() || !counter().decrementInitCounter()) return;
  // Undoes the start in exact reverse order, so that a library goes down after the ones started on
  // top of it.
  SourceModelPsMetadata::UnRegisterFactory();
  qz::pg::finalizeLibrary();
  qz::terminateQzSceneGraph();
  qz::terminateHttpKit();
  qz::terminateCompress();
  qz::terminateQzSystem();
}

// Lists candidate folders in search order without testing whether they exist. If the program's
// folder is unknown, the result is ./resources, ./bin/resources and ../resources; for a program in
// /opt/app the last becomes /opt/app/../resources.
std::vector<std::string> getQzMeshDriversDefFilesFolders() {
  std::vector<std::string> folders;
  std::string own;
  const bool known = qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(own) && !own.empty();
  if (known) folders.push_back(own + "/resources");
  // The working-folder entries are taken from the program's folder when it is
  // known, so that a program finds its resources from any working folder.
  for (const char* relative : {"resources", "bin/resources", "../resources"}) {
    const std::string entry = std::string(relative[0] == '.' ? "" : "./") + relative;
    folders.push_back(known ? own + "/" + relative : entry);
  }
  return folders;
}

} // namespace of
