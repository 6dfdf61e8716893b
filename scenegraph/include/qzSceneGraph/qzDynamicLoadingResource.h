#pragma once

#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <cstdint>
#include <map>
#include <string>

namespace qz {

class qzBaseStream;
class qzDynamicLoadingResource;
class qzRequestInterfaceForDynamicResource;
class qzResourceRequestClientInterface;
class qzRtti;

/// A request builder from a resource's id and handler, and one from the
/// resource itself. Each returns a new request that the caller owns, or null.
using tRequestBuilderById = qzRequestInterfaceForDynamicResource* (*)(std::uint64_t id,
                                                                      qzResourceRequestClientInterface* client,
                                                                      const qzDynamicLoadingResourceHandler& handler);
using tRequestBuilderByResource = qzRequestInterfaceForDynamicResource* (*)(qzDynamicLoadingResource* resource,
                                                                            qzResourceRequestClientInterface* client);

/// The builders of one handler type; every member starts as a builder that
/// returns no request.
struct QZSCENEGRAPH_EXPORT FunContent {
  FunContent();

  tRequestBuilderById mGPULoad;
  tRequestBuilderById mGPUDelete;
  tRequestBuilderById mCPULoad;
  tRequestBuilderById mCPUDelete;
  tRequestBuilderByResource mGPULoadResource;
  tRequestBuilderByResource mGPUDeleteResource;
  tRequestBuilderByResource mCPULoadResource;
  tRequestBuilderByResource mCPUDeleteResource;

  static qzRequestInterfaceForDynamicResource* NoRequestById(std::uint64_t, qzResourceRequestClientInterface*,
                                                             const qzDynamicLoadingResourceHandler&);
  static qzRequestInterfaceForDynamicResource* NoRequestByResource(qzDynamicLoadingResource*,
                                                                   qzResourceRequestClientInterface*);
};

/// The base of every resource whose data stays in the scene file until it is
/// needed (buffers, images, textures): it remembers where the data lies and
/// registers, per class, the builders of the requests that load or free it.
///
/// Threads: the registry, the load policies and the identifier counters are
/// filled during library initialisation and only read afterwards (no lock).
/// A resource is changed only on the thread that owns the scene; requests
/// executing on workers read their own copy of its handler.
class QZSCENEGRAPH_EXPORT qzDynamicLoadingResource {
public:
  enum DynamicResourceState : std::int32_t {
    /// Treated like DRS_CONTROLLED by the engines' request clients.
    DRS_UNDEFINED = 0,
    /// Loaded and freed only by the background loader.
    DRS_CONTROLLED = 1,
    /// The owner loads and frees the data; the request clients skip it.
    DRS_UNCONTROLLED = 2
  };

  qzDynamicLoadingResource();
  qzDynamicLoadingResource(const qzDynamicLoadingResource&) = default;
  qzDynamicLoadingResource& operator=(const qzDynamicLoadingResource&) = default;
  virtual ~qzDynamicLoadingResource();

  virtual std::uint64_t getResourceID() const = 0;
  /// A new handler that the caller owns.
  virtual qzDynamicLoadingResourceHandler* createHandler() const = 0;
  virtual std::uint32_t getResourceType() const = 0;
  virtual std::uint32_t getResourceHandlerType() const = 0;
  virtual std::uint32_t getGPUSize() const = 0;
  virtual bool isGPUResident() const = 0;
  virtual bool isGPUFreeable() const = 0;
  virtual std::uint32_t getCPUSize() const = 0;
  virtual bool isCPUResident() const = 0;
  virtual bool isCPUFreeable() const = 0;
  /// The stream type name of the class (the key of the load policies).
  virtual std::string getTypeName() const = 0;

  /// Creates the empty registry and policy map (library initialisation).
  static void CreateLoadPolicies();
  /// Empties the policy map; the registry stays.
  static void ClearLoadingPolicies();
  /// Empties and destroys both maps (last step of library termination).
  static void ClearLoadPolicies();

  /// False, changing nothing, when this side of the handler type already has
  /// builders (or the registry does not exist). CPU and GPU sides register
  /// independently.
  static bool RegisterCPURequestBuilder(std::uint32_t handlerType, tRequestBuilderById loadById,
                                        tRequestBuilderById deleteById, tRequestBuilderByResource loadByResource,
                                        tRequestBuilderByResource deleteByResource);
  static bool RegisterGPURequestBuilder(std::uint32_t handlerType, tRequestBuilderById loadById,
                                        tRequestBuilderById deleteById, tRequestBuilderByResource loadByResource,
                                        tRequestBuilderByResource deleteByResource);
  /// Removes both sides; false when the type had no entry.
  static bool UnregisterRequestBuilder(std::uint32_t handlerType);

  /// A new request that the caller owns, or null without a builder.
  static qzRequestInterfaceForDynamicResource* CreateCPULoadRequest(qzDynamicLoadingResource* resource,
                                                                    qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateCPUDeleteRequest(qzDynamicLoadingResource* resource,
                                                                      qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateGPULoadRequest(qzDynamicLoadingResource* resource,
                                                                    qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateGPUDeleteRequest(qzDynamicLoadingResource* resource,
                                                                      qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateCPULoadRequest(std::uint64_t id,
                                                                    qzResourceRequestClientInterface* client,
                                                                    const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateCPUDeleteRequest(std::uint64_t id,
                                                                      qzResourceRequestClientInterface* client,
                                                                      const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateGPULoadRequest(std::uint64_t id,
                                                                    qzResourceRequestClientInterface* client,
                                                                    const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateGPUDeleteRequest(std::uint64_t id,
                                                                      qzResourceRequestClientInterface* client,
                                                                      const qzDynamicLoadingResourceHandler& handler);

  /// Inserts or overwrites the policy of the type's name.
  static void SetLoadPolicy(const qzRtti& type, bool loadOnStreamLoad);
  /// `loadOnStreamLoad` is true unless the type has a policy; true when it has one.
  static bool GetLoadPolicy(const qzRtti& type, bool& loadOnStreamLoad);
  static std::uint32_t GetCurrentResourceIdentifier() { return msResourceIdentifier; }

  /// Records where the data block lies: the stream's file, its next image
  /// buffer position and its version.
  void storeStreamInfo(const qzBaseStream& stream) const;
  /// The same for a save, which records only a file that the stream names
  /// (the data can be read back from it): a save to a stream without a
  /// name writes nothing into the resource, so that another thread may
  /// read the resource while it is being saved.
  void storeSavedStreamInfo(const qzBaseStream& stream) const;
  /// File path, offset and version (not the state) into `other`.
  void copyStreamInfo(qzDynamicLoadingResource& other) const;
  void swapFileInfos(qzDynamicLoadingResource& other);
  /// Whether Load reads the data block now: always without a file path, else
  /// the class's policy (true without one).
  bool hasToLoad() const;

  /// Runs the class's CPU load on the calling thread whatever the control
  /// state, when the data is absent (nothing without a builder).
  void loadCPUDataNow();
  /// Runs the class's CPU delete whatever the control state, when the data
  /// is present; without `force` only data that can be read back.
  void deleteCPUDataNow(bool force);
  /// For a save, which writes the data even of a resource the loader
  /// controls: makes it present, telling whether it was absent; false when
  /// it cannot be read.
  bool acquireCPUDataForSave(bool& wasAbsent);
  /// Frees again what acquireCPUDataForSave read.
  void releaseCPUDataAfterSave(bool wasAbsent);

  qzStreamVersion getStreamVersion() const { return mStreamVersion; }
  std::uint64_t getStreamOffset() const { return mStreamOffset; }
  const std::string& getResourceFilePath() const { return mResourceFilePath; }
  DynamicResourceState getResourceState() const { return mResourceState; }
  void setResourceState(DynamicResourceState state) { mResourceState = state; }

  /// The code of the last finalized CPU load (RET_PENDING before any), so
  /// that clients can stop asking for data that cannot be read.
  qzDynamicLoadingResourceHandler::ReturnCode getLastLoadReturnCode() const { return mLastLoadReturnCode; }
  void setLastLoadReturnCode(qzDynamicLoadingResourceHandler::ReturnCode code) { mLastLoadReturnCode = code; }

protected:
  /// 1, then twice the last value: one bit per resource class.
  static std::uint32_t GetNextResourceIdentifier();
  /// 1, 2, 3, ...
  static std::uint32_t GetNextHandlerIdentifier();

private:
  static bool registerSide(std::uint32_t handlerType, bool cpu, tRequestBuilderById loadById,
                           tRequestBuilderById deleteById, tRequestBuilderByResource loadByResource,
                           tRequestBuilderByResource deleteByResource);
  static const FunContent* findBuilders(std::uint32_t handlerType);

  mutable std::uint64_t mStreamOffset = 0;
  mutable qzStreamVersion mStreamVersion;
  DynamicResourceState mResourceState = DRS_UNDEFINED;
  mutable std::string mResourceFilePath;
  qzDynamicLoadingResourceHandler::ReturnCode mLastLoadReturnCode = qzDynamicLoadingResourceHandler::RET_PENDING;

  static std::map<std::uint32_t, FunContent>* msRequestBuilders;
  static std::map<std::string, bool>* mOnLoadPolicy;
  static std::uint32_t msResourceIdentifier;
  static std::uint32_t msResourceHandlerIdentifier;
};

} // namespace qz
