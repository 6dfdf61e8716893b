/*
 * Maps a handler type to the functions that build load and delete requests, and a type name to the
 * choice of loading data along with the stream. Both tables are static and exist only between
 * CreateLoadPolicies and ClearLoadPolicies; outside that span registration fails and the Create
 * functions yield null. Each resource also remembers the file, offset and version its data came
 * from, so that the data can be dropped and read again. The immediate load and delete calls build
 * a request through the same table and finish it on the calling thread.
 */
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSceneGraph/qzRtti.h>

#include <utility>

#include <memory>

namespace qz {

// Both table pointers stay null until CreateLoadPolicies runs, so each access has to test them
// first.
std::map<std::uint32_t, FunContent>* qzDynamicLoadingResource::msRequestBuilders = nullptr;
std::map<std::string, bool>* qzDynamicLoadingResource::mOnLoadPolicy = nullptr;
std::uint32_t qzDynamicLoadingResource::msResourceIdentifier = 0;
std::uint32_t qzDynamicLoadingResource::msResourceHandlerIdentifier = 0;

qzDynamicLoadingResourceHandler::~qzDynamicLoadingResourceHandler() = default;

std::uint64_t qzDynamicLoadingResourceHandler::msMaxUploadSize = 1048576000;

// This version has no copy to give, so a caller has to be ready for null.
qzDynamicLoadingResourceHandler* qzDynamicLoadingResourceHandler::clone() const { return nullptr; }

// Besides yielding no request, the address of this function marks a free slot: registerSide
// compares against it.
qzRequestInterfaceForDynamicResource* FunContent::NoRequestById(std::uint64_t, qzResourceRequestClientInterface*,
                                                                const qzDynamicLoadingResourceHandler&) {
  return nullptr;
}

qzRequestInterfaceForDynamicResource* FunContent::NoRequestByResource(qzDynamicLoadingResource*,
                                                                      qzResourceRequestClientInterface*) {
  return nullptr;
}

// No slot starts out null. An entry with only its CPU side registered can therefore still be asked
// for a GPU request and simply answers null.
FunContent::FunContent()
    : mGPULoad(&NoRequestById), mGPUDelete(&NoRequestById), mCPULoad(&NoRequestById), mCPUDelete(&NoRequestById),
      mGPULoadResource(&NoRequestByResource), mGPUDeleteResource(&NoRequestByResource),
      mCPULoadResource(&NoRequestByResource), mCPUDeleteResource(&NoRequestByResource) {}

qzDynamicLoadingResource::qzDynamicLoadingResource() = default;

qzDynamicLoadingResource::~qzDynamicLoadingResource() = default;

// Calling this again is harmless: a table that already exists is kept with its contents.
void qzDynamicLoadingResource::CreateLoadPolicies() {
  if (!msRequestBuilders) msRequestBuilders = new std::map<std::uint32_t, FunContent>();
  if (!mOnLoadPolicy) mOnLoadPolicy = new std::map<std::string, bool>();
}

// Empties the policies but keeps the map allocated, so SetLoadPolicy still works afterwards. The
// request builders are not touched.
void qzDynamicLoadingResource::ClearLoadingPolicies() {
  if (mOnLoadPolicy) mOnLoadPolicy->clear();
}

// Pointers obtained from findBuilders dangle after this. Resetting both statics to null is what
// lets the other methods see that the tables are gone and lets CreateLoadPolicies build new ones.
void qzDynamicLoadingResource::ClearLoadPolicies() {
  delete msRequestBuilders;
  msRequestBuilders = nullptr;
  delete mOnLoadPolicy;
  mOnLoadPolicy = nullptr;
}

// Fills the four slots of one side, CPU or GPU, as a unit. Since the sides are separate, type 3
// can get its CPU builders in one call and its GPU builders in another, while a second CPU call
// for type 3 returns false and changes nothing.
bool qzDynamicLoadingResource::registerSide(std::uint32_t handlerType, bool cpu, tRequestBuilderById loadById,
                                            tRequestBuilderById deleteById,
                                            tRequestBuilderByResource loadByResource,
                                            tRequestBuilderByResource deleteByResource) {
  if (!msRequestBuilders) return false;
  // operator[] adds an entry full of placeholder builders when the type is new, which the check
  // below then sees as free.
  FunContent& entry = (*msRequestBuilders)[handlerType];
  tRequestBuilderById& load = cpu ? entry.mCPULoad : entry.mGPULoad;
  tRequestBuilderById& remove = cpu ? entry.mCPUDelete : entry.mGPUDelete;
  tRequestBuilderByResource& loadResource = cpu ? entry.mCPULoadResource : entry.mGPULoadResource;
  tRequestBuilderByResource& removeResource = cpu ? entry.mCPUDeleteResource : entry.mGPUDeleteResource;
  // One taken slot is enough to refuse the whole side, so builders of two registrations never mix.
  // A null builder differs from the placeholder too, so it also occupies its slot until
  // UnregisterRequestBuilder is called.
  if (load != &FunContent::NoRequestById || remove != &FunContent::NoRequestById ||
      loadResource != &FunContent::NoRequestByResource || removeResource != &FunContent::NoRequestByResource)
    return false;
  load = loadById;
  remove = deleteById;
  loadResource = loadByResource;
  removeResource = deleteByResource;
  return true;
}

bool qzDynamicLoadingResource::RegisterCPURequestBuilder(std::uint32_t handlerType, tRequestBuilderById loadById,
                                                         tRequestBuilderById deleteById,
                                                         tRequestBuilderByResource loadByResource,
                                                         tRequestBuilderByResource deleteByResource) {
  return registerSide(handlerType, true, loadById, deleteById, loadByResource, deleteByResource);
}

bool qzDynamicLoadingResource::RegisterGPURequestBuilder(std::uint32_t handlerType, tRequestBuilderById loadById,
                                                         tRequestBuilderById deleteById,
                                                         tRequestBuilderByResource loadByResource,
                                                         tRequestBuilderByResource deleteByResource) {
  return registerSide(handlerType, false, loadById, deleteById, loadByResource, deleteByResource);
}

// Removes the CPU and the GPU side together, since they share one entry. False means that nothing
// was registered under this type.
bool qzDynamicLoadingResource::UnregisterRequestBuilder(std::uint32_t handlerType) {
  return msRequestBuilders && msRequestBuilders->erase(handlerType) > 0;
}

// The result points into the map. Adding other types leaves it valid, but unregistering this type
// or calling ClearLoadPolicies does not.
const FunContent* qzDynamicLoadingResource::findBuilders(std::uint32_t handlerType) {
  if (!msRequestBuilders) return nullptr;
  const auto entry = msRequestBuilders->find(handlerType);
  return entry == msRequestBuilders->end() ? nullptr : &entry->second;
}

// A null builder (registered by mistake) yields no request, like a missing one.
#define QZ_BUILD_FROM_RESOURCE(member)                                                                 \
  const FunContent* builders = resource ? findBuilders(resource->getResourceHandlerType()) : nullptr;  \
  return builders && builders->member ? builders->member(resource, client) : nullptr
// Both macros declare a local and end in a return, so each must be the entire body of its
// function, and they rely on the parameter names used there. This one needs no null test on the
// handler because it arrives as a reference.
#define QZ_BUILD_FROM_HANDLER(member)                                                                  \
  const FunContent* builders = findBuilders(handler.getResourceHandlerType());                         \
  return builders && builders->member ? builders->member(id, client, handler) : nullptr

// The overloads taking a resource get the handler type from the resource itself, and a null
// resource gives a null request.
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateCPULoadRequest(qzDynamicLoadingResource* resource,
                                               qzResourceRequestClientInterface* client) {
  QZ_BUILD_FROM_RESOURCE(mCPULoadResource);
}
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateCPUDeleteRequest(qzDynamicLoadingResource* resource,
                                                 qzResourceRequestClientInterface* client) {
  QZ_BUILD_FROM_RESOURCE(mCPUDeleteResource);
}
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateGPULoadRequest(qzDynamicLoadingResource* resource,
                                               qzResourceRequestClientInterface* client) {
  QZ_BUILD_FROM_RESOURCE(mGPULoadResource);
}
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateGPUDeleteRequest(qzDynamicLoadingResource* resource,
                                                 qzResourceRequestClientInterface* client) {
  QZ_BUILD_FROM_RESOURCE(mGPUDeleteResource);
}
// The overloads taking an id work without the resource object: the handler picks the table entry
// and is passed on to the builder.
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateCPULoadRequest(std::uint64_t id, qzResourceRequestClientInterface* client,
                                               const qzDynamicLoadingResourceHandler& handler) {
  QZ_BUILD_FROM_HANDLER(mCPULoad);
}
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateCPUDeleteRequest(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                 const qzDynamicLoadingResourceHandler& handler) {
  QZ_BUILD_FROM_HANDLER(mCPUDelete);
}
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateGPULoadRequest(std::uint64_t id, qzResourceRequestClientInterface* client,
                                               const qzDynamicLoadingResourceHandler& handler) {
  QZ_BUILD_FROM_HANDLER(mGPULoad);
}
qzRequestInterfaceForDynamicResource*
qzDynamicLoadingResource::CreateGPUDeleteRequest(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                 const qzDynamicLoadingResourceHandler& handler) {
  QZ_BUILD_FROM_HANDLER(mGPUDelete);
}

#undef QZ_BUILD_FROM_RESOURCE
#undef QZ_BUILD_FROM_HANDLER

// Without the table the setting is dropped silently, so CreateLoadPolicies has to come first. A
// later call for the same type name replaces the earlier value.
void qzDynamicLoadingResource::SetLoadPolicy(const qzRtti& type, bool loadOnStreamLoad) {
  if (mOnLoadPolicy) (*mOnLoadPolicy)[type.GetName()] = loadOnStreamLoad;
}

// The return value tells an explicit policy from the default. For a type never set,
// loadOnStreamLoad is true and the result false; after SetLoadPolicy(type, false) the output is
// false and the result true.
bool qzDynamicLoadingResource::GetLoadPolicy(const qzRtti& type, bool& loadOnStreamLoad) {
  loadOnStreamLoad = true;
  if (!mOnLoadPolicy) return false;
  const auto entry = mOnLoadPolicy->find(type.GetName());
  if (entry == mOnLoadPolicy->end()) return false;
  loadOnStreamLoad = entry->second;
  return true;
}

// Hands out single bits, 1, 2, 4, 8 and so on, so identifiers can be combined in one mask. A
// 32-bit value has room for 32 of them.
std::uint32_t qzDynamicLoadingResource::GetNextResourceIdentifier() {
  msResourceIdentifier = msResourceIdentifier == 0 ? 1 : msResourceIdentifier * 2;
  return msResourceIdentifier;
}

// Plain counting, unlike the resource identifiers: the first value is 1, then 2, 3, 4, so these
// must not be combined as bits.
std::uint32_t qzDynamicLoadingResource::GetNextHandlerIdentifier() { return ++msResourceHandlerIdentifier; }

// The three values belong together, as an offset means nothing without its file and version. The
// method is const but still changes the object, since the stream information is mutable.
void qzDynamicLoadingResource::storeStreamInfo(const qzBaseStream& stream) const {
  mResourceFilePath = stream.getFilenameLoading();
  mStreamOffset = stream.GetImageBufferNext();
  mStreamVersion = stream.GetVersion();
}

// A stream without a file name must not overwrite the stored location. An empty path would make
// hasToLoad answer true regardless of policy and keep an unforced CPU delete request from freeing
// the data.
void qzDynamicLoadingResource::storeSavedStreamInfo(const qzBaseStream& stream) const {
  if (!stream.getFilenameLoading().empty()) storeStreamInfo(stream);
}

void qzDynamicLoadingResource::copyStreamInfo(qzDynamicLoadingResource& other) const {
  other.mResourceFilePath = mResourceFilePath;
  other.mStreamOffset = mStreamOffset;
  other.mStreamVersion = mStreamVersion;
}

void qzDynamicLoadingResource::swapFileInfos(qzDynamicLoadingResource& other) {
  std::swap(mResourceFilePath, other.mResourceFilePath);
  std::swap(mStreamOffset, other.mStreamOffset);
  std::swap(mStreamVersion, other.mStreamVersion);
}

// Without a file path the data could not be fetched later, so it has to be loaded now whatever the
// policy says. With a path, a policy of false is the one case that postpones loading; a type
// without an entry loads.
bool qzDynamicLoadingResource::hasToLoad() const {
  if (mResourceFilePath.empty() || !mOnLoadPolicy) return true;
  const auto entry = mOnLoadPolicy->find(getTypeName());
  return entry == mOnLoadPolicy->end() ? true : entry->second;
}

void qzDynamicLoadingResource::loadCPUDataNow() {
  if (isCPUResident()) return;
  // The request is owned here and destroyed on return. No client is involved, so the resource goes
  // directly to finalizeDynamicResourceRequest instead of being looked up by id.
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(CreateCPULoadRequest(this, nullptr));
  if (request) {
    // Executing comes first because it reads the data that finalizing then hands to the resource.
    request->execute(nullptr);
    request->finalizeDynamicResourceRequest(this, true, false);
  }
}

void qzDynamicLoadingResource::deleteCPUDataNow(bool force) {
  if (!isCPUResident()) return;
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(CreateCPUDeleteRequest(this, nullptr));
  // There is no execute step, as the CPU delete request frees the data when it is finalized.
  // Passing force on lets data go even when the resource has no file to reload it from.
  if (request) request->finalizeDynamicResourceRequest(this, false, force);
}

// Pairs with releaseCPUDataAfterSave, which must get the same wasAbsent value. Absent data is
// loaded, saved and dropped again, while data that was already resident stays.
bool qzDynamicLoadingResource::acquireCPUDataForSave(bool& wasAbsent) {
  wasAbsent = !isCPUResident();
  if (wasAbsent) loadCPUDataNow();
  // Residency is asked again because the load may have failed or found no builder; on false there
  // is nothing to save.
  return isCPUResident();
}

void qzDynamicLoadingResource::releaseCPUDataAfterSave(bool wasAbsent) {
  // The delete is not forced, so data without a file path survives the save.
  if (wasAbsent) deleteCPUDataNow(false);
}

} // namespace qz
