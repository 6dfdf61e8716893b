/*
 * These tests drive on-demand loading of resource data, from the static registry of request
 * builders and load policies up to requests run by a scheduler's worker threads. The route they
 * follow is the same throughout: a blob is placed at a path and offset, a request is created for
 * its class, the request reads the block, and finalising it hands data and return code to the
 * blob. Real scratch files stand behind the reads, so short, missing, replaced and growing files
 * can be tried. The last tests cover renderer bonds, the scoped data loader and the renderer slot.
 * Registry, bond count and renderer slot are process-wide state, which tests set up or measure for
 * themselves.
 */
#include "EngineTestSupport.h"
#include "QzLogCapture.h"
#include "ResourceTestSupport.h"

#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceIdentifier.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qztest {
namespace {

using Blob = TestBlob<0>;
using Handler = qz::qzDynamicLoadingResourceHandler;
using qz::qzDynamicLoadingResource;

/// The registry as the library's initialisation leaves it: three classes
/// registered in this order.
void registerTestClasses() {
  // The policies are created before the classes register. Repeating the whole sequence in one
  // process is fine, because a class that already has its builders just gets false from
  // RegisterRequests.
  qzDynamicLoadingResource::CreateLoadPolicies();
  TestBlob<0>::RegisterRequests();
  TestBlob<1>::RegisterRequests();
  TestBlob<2>::RegisterRequests();
}

/// A scratch file in a private temporary folder.
class ScratchFile {
public:
  explicit ScratchFile(const std::string& bytes) {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qzResourceTest.XXXXXX";
    mFolder = ::mkdtemp(pattern);
    mPath = mFolder + "/data é.bin";  // a UTF-8 name, used as it is
    write(bytes);
  }
  // The order matters, since rmdir removes only an empty folder. A test that puts a second file
  // beside this one has to rename or remove it first, or the folder stays behind.
  ~ScratchFile() {
    ::unlink(mPath.c_str());
    ::rmdir(mFolder.c_str());
  }
  // There is no O_TRUNC, so bytes outside the written range survive. Writing "more" at 6 into
  // "file 0" gives the ten bytes "file 0more", and writing far past the end leaves a hole that
  // reads as zeros.
  void write(const std::string& bytes, std::uint64_t at = 0) {
    const int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
    ::close(fd);
  }
  const std::string& path() const { return mPath; }

private:
  std::string mFolder;
  std::string mPath;
};

// Types are single bits (1, 2, 4) while handler numbers simply count up (1, 2, 3), both in
// registration order. The next free identifier is therefore 4 after three classes. The exact
// values hold only if nothing else in the process registered a class earlier.
TEST(DynamicLoadingRegistry, ClassesGetOneBitAndOneHandlerNumberEach) {
  registerTestClasses();
  EXPECT_EQ(TestBlob<0>::msType, 1u);
  EXPECT_EQ(TestBlob<1>::msType, 2u);
  EXPECT_EQ(TestBlob<2>::msType, 4u);
  EXPECT_EQ(TestBlob<0>::msHandlerType, 1u);
  EXPECT_EQ(TestBlob<1>::msHandlerType, 2u);
  EXPECT_EQ(TestBlob<2>::msHandlerType, 3u);
  EXPECT_EQ(qzDynamicLoadingResource::GetCurrentResourceIdentifier(), 4u);
}

TEST(DynamicLoadingRegistry, SidesRegisterIndependentlyAndOnlyOnce) {
  registerTestClasses();
  EXPECT_FALSE(TestBlob<0>::RegisterRequests()) << "CPU builders twice";
  // The number only has to be one that no test class holds; those use 1 to 3.
  const std::uint32_t gpuOnly = 900;
  EXPECT_TRUE(qzDynamicLoadingResource::RegisterGPURequestBuilder(gpuOnly, &Blob::LoadById, &Blob::DeleteById,
                                                                  &Blob::LoadByResource, &Blob::DeleteByResource));
  EXPECT_TRUE(qzDynamicLoadingResource::RegisterCPURequestBuilder(gpuOnly, &Blob::LoadById, &Blob::DeleteById,
                                                                  &Blob::LoadByResource, &Blob::DeleteByResource))
      << "CPU builders beside GPU ones";
  EXPECT_FALSE(qzDynamicLoadingResource::RegisterGPURequestBuilder(gpuOnly, &Blob::LoadById, &Blob::DeleteById,
                                                                   &Blob::LoadByResource, &Blob::DeleteByResource));
  // One call removes the GPU and the CPU builders together, which is why the second call finds
  // nothing left and returns false.
  EXPECT_TRUE(qzDynamicLoadingResource::UnregisterRequestBuilder(gpuOnly));
  EXPECT_FALSE(qzDynamicLoadingResource::UnregisterRequestBuilder(gpuOnly));

  // RegisterRequests gives a blob class CPU builders only. Both GPU factories must then answer
  // null instead of a request, whether they are asked with a resource or with an id and handler.
  TestBlob<2> cpuOnly(1, 4);
  EXPECT_EQ(qzDynamicLoadingResource::CreateGPULoadRequest(&cpuOnly, nullptr), nullptr);
  std::unique_ptr<Handler> handler(cpuOnly.createHandler());
  EXPECT_EQ(qzDynamicLoadingResource::CreateGPUDeleteRequest(1, nullptr, *handler), nullptr);
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> load(
      qzDynamicLoadingResource::CreateCPULoadRequest(1, nullptr, *handler));
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->getID(), 1u);
  EXPECT_EQ(load->getSchedulingPolicy().getThreadingPolicy(), Request::TP_NO_THREAD);
  EXPECT_EQ(load->getSchedulingPolicy().getExecutionPolicy(), Request::EP_STANDARD);
  // Deletes are built from the resource here and loads from id and handler above, so both forms of
  // the factory are exercised. A delete reserves no thread memory, unlike a load, which reserves
  // the size of its block.
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> remove(
      qzDynamicLoadingResource::CreateCPUDeleteRequest(&cpuOnly, nullptr));
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->getRequestPriority(), Request::RequestPriority(0.0f, 10));
  EXPECT_EQ(remove->getThreadCPUMemoryAllocation(), 0u);
}

TEST(DynamicLoadingRegistry, LoadPoliciesDecideOnlyForResourcesWithAFile) {
  registerTestClasses();
  // Starting from false shows that GetLoadPolicy writes its output even when it returns false:
  // with no policy set, the answer defaults to loading.
  bool load = false;
  EXPECT_FALSE(qzDynamicLoadingResource::GetLoadPolicy(TestBlob<1>::TYPE, load));
  EXPECT_TRUE(load);
  qzDynamicLoadingResource::SetLoadPolicy(TestBlob<1>::TYPE, false);
  EXPECT_TRUE(qzDynamicLoadingResource::GetLoadPolicy(TestBlob<1>::TYPE, load));
  EXPECT_FALSE(load);
  // The policy for this class is now "do not load", yet a resource without a file ignores it. Once
  // placeIn gives it a path the policy applies, and clearing the policies brings back the default
  // of loading.
  TestBlob<1> resource(3, 4);
  EXPECT_TRUE(resource.hasToLoad()) << "no file: always loads";
  resource.placeIn("/some/scene.qeb", 0);
  EXPECT_FALSE(resource.hasToLoad());
  qzDynamicLoadingResource::ClearLoadingPolicies();
  EXPECT_TRUE(resource.hasToLoad());
}

// Path, version and offset travel together, while the resource state stays with its object. After
// the copy b still has DRS_UNDEFINED, and after the swap a holds the empty path of c but keeps its
// own DRS_UNCONTROLLED.
TEST(DynamicLoadingResource, StreamInfoIsStoredCopiedAndSwappedWithoutTheState) {
  Blob a(1, 4), b(2, 4);
  qz::qzBaseStream stream;
  stream.setFilenameToLoad("/models/a.qeb");
  stream.SetVersion(qz::qzStreamVersion(6, 20));
  a.storeStreamInfo(stream);
  a.setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  EXPECT_EQ(a.getResourceFilePath(), "/models/a.qeb");
  EXPECT_EQ(a.getStreamVersion(), qz::qzStreamVersion(6, 20));
  EXPECT_EQ(a.getStreamOffset(), stream.GetImageBufferNext());
  a.copyStreamInfo(b);
  EXPECT_EQ(b.getResourceFilePath(), "/models/a.qeb");
  EXPECT_EQ(b.getResourceState(), qzDynamicLoadingResource::DRS_UNDEFINED);
  Blob c(3, 4);
  c.swapFileInfos(a);
  EXPECT_EQ(c.getResourceFilePath(), "/models/a.qeb");
  EXPECT_TRUE(a.getResourceFilePath().empty());
  EXPECT_EQ(a.getResourceState(), qzDynamicLoadingResource::DRS_UNCONTROLLED);
}

TEST(DynamicLoadingResource, CPULoadReadsExactlyTheBlockOrFailsWithoutData) {
  registerTestClasses();
  ScratchFile file("0123456789abcdef");
  struct Case {
    const char* what;
    std::string path;
    std::uint64_t offset;
    std::uint32_t size;
    Handler::ReturnCode code;
  };
  // The file has 16 bytes, so a block is readable while offset plus size is at most 16: 4 + 8 = 12
  // and 10 + 6 = 16 succeed, 10 + 7 = 17 fails by one byte. A partial read counts as a failure and
  // yields no data at all.
  const Case cases[] = {
      {"whole block", file.path(), 4, 8, Handler::RET_OK},
      {"block up to the end", file.path(), 10, 6, Handler::RET_OK},
      {"file shorter than the CPU size", file.path(), 10, 7, Handler::RET_FILE_ERROR},
      {"offset past the end", file.path(), 17, 1, Handler::RET_FILE_ERROR},
      {"a block far larger than memory", file.path(), 0, 0xFFFFFFF0u, Handler::RET_FILE_ERROR},
      {"missing file", file.path() + ".gone", 0, 4, Handler::RET_FILE_ERROR},
      {"no file", "", 0, 4, Handler::RET_NO_FILE},
  };
  for (const Case& c : cases) {
    Blob resource(42, c.size);
    // The case with an empty path never calls placeIn, which is how RET_NO_FILE is told apart from
    // a path that cannot be opened.
    if (!c.path.empty()) resource.placeIn(c.path, c.offset);
    std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> request(
        qzDynamicLoadingResource::CreateCPULoadRequest(&resource, nullptr));
    // The factory returns the general request interface; return code and loaded data are reachable
    // only through the CPU load type.
    auto& load = static_cast<qz::qzDynamicResourceCPULoadRequest&>(*request);
    EXPECT_EQ(load.getReturnCode(), Handler::RET_PENDING);
    EXPECT_EQ(load.getThreadCPUMemoryAllocation(), c.size);
    // The request runs directly on the test thread without a scheduler. Executing only fills the
    // request; the resource stays untouched until the finalise step below passes on the data and
    // the return code.
    load.execute(nullptr);
    EXPECT_EQ(load.getReturnCode(), c.code) << c.what;
    EXPECT_EQ(load.getData() != nullptr, c.code == Handler::RET_OK) << c.what;
    load.finalizeDynamicResourceRequest(&resource, true, false);
    EXPECT_EQ(resource.getLastLoadReturnCode(), c.code) << c.what;
    ASSERT_EQ(resource.isCPUResident(), c.code == Handler::RET_OK) << c.what;
    if (resource.isCPUResident()) {
      // The literal is advanced by the offset, so the case at offset 4 with size 8 compares
      // against "456789ab".
      EXPECT_EQ(std::memcmp(resource.mData.get(), "0123456789abcdef" + c.offset, c.size), 0) << c.what;
    }
  }
}

TEST(DynamicLoadingResource, CPULoadUsesSixtyFourBitOffsets) {
  registerTestClasses();
  ScratchFile file("head");
  // The offset is 5368709123. Cut to 32 bits it would become 1073741827, which lies in the hole of
  // the sparse file and reads as zeros, so the comparison with "far block" would fail.
  const std::uint64_t farOffset = (std::uint64_t(5) << 30) + 3;  // past 4 GiB, sparse
  file.write("far block", farOffset);
  Blob resource(1, 9);
  resource.placeIn(file.path(), farOffset);
  qz::qzRendererInterface::LoadCPUData(&resource);
  ASSERT_TRUE(resource.isCPUResident());
  EXPECT_EQ(std::memcmp(resource.mData.get(), "far block", 9), 0);
}

TEST(DynamicLoadingResource, FailedLoadIsLoggedOnceAndKeptOnTheResource) {
  registerTestClasses();
  ScratchFile file("short");
  Blob resource(77, 64);
  resource.placeIn(file.path(), 0);
  LogCapture log;
  // Five bytes cannot satisfy a block of 64, so each of the three attempts fails. Repeating them
  // imitates a resource that is asked for in every frame and must not fill the log.
  for (int frame = 0; frame < 3; ++frame) qz::qzRendererInterface::LoadCPUData(&resource);
  EXPECT_FALSE(resource.isCPUResident());
  EXPECT_EQ(resource.getLastLoadReturnCode(), Handler::RET_FILE_ERROR);
  int lines = 0;
  for (const CapturedLine& line : log.lines())
    if (line.message.find("resource 77") != std::string::npos) {
      ++lines;
      EXPECT_NE(line.message.find(file.path()), std::string::npos);
      EXPECT_NE(line.message.find("offset 0"), std::string::npos);
      EXPECT_NE(line.message.find("code 64"), std::string::npos);
    }
  EXPECT_EQ(lines, 1);
}

TEST(DynamicLoadingResource, SynchronousPathsRespectControlFileAndForce) {
  registerTestClasses();
  ScratchFile file("abcd");
  Blob withFile(1, 4), withoutFile(2, 4), controlled(3, 4);
  withFile.placeIn(file.path(), 0);
  controlled.placeIn(file.path(), 0);
  controlled.setResourceState(qzDynamicLoadingResource::DRS_CONTROLLED);

  // RET_OK does not promise that the data is resident. For a controlled resource the synchronous
  // call leaves the load to the background loader and still reports no error, so callers have to
  // check residency separately.
  EXPECT_EQ(qz::qzRendererInterface::LoadCPUData(&controlled), Handler::RET_OK);
  EXPECT_FALSE(controlled.isCPUResident()) << "the background loader owns it";
  EXPECT_EQ(qz::qzRendererInterface::LoadCPUData(&withFile), Handler::RET_OK);
  EXPECT_TRUE(withFile.isCPUResident());
  // Comparing the address, not the contents, reveals a second load, which would bring the same
  // bytes in a new allocation.
  std::byte* loaded = withFile.mData.get();
  qz::qzRendererInterface::LoadCPUData(&withFile);
  EXPECT_EQ(withFile.mData.get(), loaded) << "present data is left alone";
  qz::qzRendererInterface::DeleteCPUData(&withFile, false);
  EXPECT_FALSE(withFile.isCPUResident());

  // The data is put in by hand because this blob has no file. The flag of DeleteCPUData decides
  // its fate: false keeps data that could not be read back, true frees it regardless.
  withoutFile.mData = std::make_unique<std::byte[]>(4);
  qz::qzRendererInterface::DeleteCPUData(&withoutFile, false);
  EXPECT_TRUE(withoutFile.isCPUResident()) << "it could not be read back";
  qz::qzRendererInterface::DeleteCPUData(&withoutFile, true);
  EXPECT_FALSE(withoutFile.isCPUResident());

  // The queued delete request never frees what cannot be read back.
  withoutFile.mData = std::make_unique<std::byte[]>(4);
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> remove(
      qzDynamicLoadingResource::CreateCPUDeleteRequest(&withoutFile, nullptr));
  remove->finalizeDynamicResourceRequest(&withoutFile, false, false);
  EXPECT_TRUE(withoutFile.isCPUResident());
}

// A verdict needs the same resource class as well as the same id: both blobs have id 1, but their
// classes differ and their requests are unrelated. For one resource, equal requests are
// duplicates, and a load and a delete cancel each other in either order. A request of a foreign
// kind is unrelated too.
TEST(DynamicLoadingResource, CPURequestVerdicts) {
  registerTestClasses();
  Blob a(1, 4);
  TestBlob<1> other(1, 4);
  auto make = [](qz::qzRequestInterfaceForDynamicResource* r) {
    return std::unique_ptr<qz::qzRequestInterfaceForDynamicResource>(r);
  };
  auto loadA = make(qzDynamicLoadingResource::CreateCPULoadRequest(&a, nullptr));
  auto deleteA = make(qzDynamicLoadingResource::CreateCPUDeleteRequest(&a, nullptr));
  auto loadOther = make(qzDynamicLoadingResource::CreateCPULoadRequest(&other, nullptr));
  auto deleteOther = make(qzDynamicLoadingResource::CreateCPUDeleteRequest(&other, nullptr));
  Journal journal;
  TestRequest foreign(journal, 1);
  struct Case {
    const Request* fresh;
    const Request* queued;
    Request::RequestCompareType verdict;
  };
  const Case cases[] = {
      {loadA.get(), loadA.get(), Request::RCT_DUPLICATE},       {loadA.get(), deleteA.get(), Request::RCT_CANCEL_BOTH},
      {deleteA.get(), loadA.get(), Request::RCT_CANCEL_BOTH},   {deleteA.get(), deleteA.get(), Request::RCT_DUPLICATE},
      {loadA.get(), loadOther.get(), Request::RCT_UNRELATED},   {deleteA.get(), deleteOther.get(), Request::RCT_UNRELATED},
      {loadA.get(), &foreign, Request::RCT_UNRELATED},          {deleteA.get(), &foreign, Request::RCT_UNRELATED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fresh->compare(*c.queued), c.verdict);
}

/// A client that knows its resources by id, as the engines' clients do.
class ProviderClient : public TestClient, public qz::qzDynamicResourceProvider {
public:
  // Null is the normal answer for an id that is no longer known, so a request can outlive the
  // interest in its resource without reaching a stale pointer.
  qzDynamicLoadingResource* getDynamicResourceFromID(std::uint64_t id, bool) override {
    const auto entry = mResources.find(id);
    return entry == mResources.end() ? nullptr : entry->second;
  }
  std::map<std::uint64_t, qzDynamicLoadingResource*> mResources;
};

TEST(DynamicLoadingResource, BackgroundLoadThroughWorkersThenFreeAgain) {
  registerTestClasses();
  std::string bytes(4096, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  ScratchFile file(bytes);
  ProviderClient client;
  std::vector<std::unique_ptr<Blob>> resources;
  for (std::uint64_t id = 1; id <= 16; ++id) {
    resources.push_back(std::make_unique<Blob>(id, 256));
    // Sixteen blocks of 256 bytes cover the 4096 bytes exactly; id 1 starts at 0 and id 16 at
    // 3840.
    resources.back()->placeIn(file.path(), (id - 1) * 256);
    client.mResources[id] = resources.back().get();
  }
  // The blob itself stays alive and its load is still requested below. Only the lookup by id
  // fails, so the loaded block has no resource to go to and must be dropped.
  client.mResources.erase(16);  // a resource whose renderables went away
  // The scheduler is declared after the client and the resources, so it is destroyed before them
  // even when a failed assertion leaves the test early.
  auto scheduler = std::make_unique<qz::qzRC_SchedulerThread>(4);
  scheduler->setResourceRequestClients({&client});
  scheduler->startThread();
  for (auto& resource : resources) {
    auto* request = qzDynamicLoadingResource::CreateCPULoadRequest(resource.get(), &client);
    // Requests are created with TP_NO_THREAD, so the policy has to be changed before the request
    // is queued for it to run on a worker.
    request->editSchedulingPolicy().setThreadingPolicy(Request::TP_WORKING_THREAD);
    client.add(request);
  }
  scheduler->notifyScheduler();
  // The last resource is left out, because it was erased from the client's map and never becomes
  // resident.
  auto allDone = [&](bool resident) {
    for (std::size_t i = 0; i + 1 < resources.size(); ++i)
      if (resources[i]->isCPUResident() != resident) return false;
    return true;
  };
  // Workers only read; finalizeRequests, called here on the test thread, is what makes the blobs
  // resident. The wait therefore has to keep finalising while it polls.
  ASSERT_TRUE(waitUntil([&] {
    scheduler->finalizeRequests(nullptr, 10);
    return allDone(true);
  }));
  for (std::size_t i = 0; i + 1 < resources.size(); ++i)
    EXPECT_EQ(std::memcmp(resources[i]->mData.get(), bytes.data() + i * 256, 256), 0);
  EXPECT_FALSE(resources.back()->isCPUResident());

  for (auto& resource : resources) client.add(qzDynamicLoadingResource::CreateCPUDeleteRequest(resource.get(), &client));
  scheduler->notifyScheduler();
  ASSERT_TRUE(waitUntil([&] {
    scheduler->finalizeRequests(nullptr, 10);
    return allDone(false);
  }));
  // The nonzero start value proves that the call wrote the figure. Zero means all loader memory
  // was given back, including the block read for the resource that could no longer be found.
  std::uint64_t current = 1, max = 0;
  scheduler->getThreadMemoryInfo(current, max);
  EXPECT_EQ(current, 0u);
  runWithin(10000, [&] { scheduler.reset(); }, "loader destruction");
}

/// Blobs loaded by the workers of a loader, one block of a file each.
struct WorkerLoads {
  // Ids start at 1 and follow the order of the calls, so resources[k] has id k + 1. Entries are
  // only appended, which lets tests find a later batch by counting the loads before it.
  void load(const std::string& path, std::uint64_t offset, std::uint64_t size) {
    const std::uint64_t id = resources.size() + 1;
    resources.push_back(std::make_unique<Blob>(id, size));
    resources.back()->placeIn(path, offset);
    client.mResources[id] = resources.back().get();
    auto* request = qzDynamicLoadingResource::CreateCPULoadRequest(resources.back().get(), &client);
    request->editSchedulingPolicy().setThreadingPolicy(Request::TP_WORKING_THREAD);
    client.add(request);
  }
  /// Until every load has an outcome.
  bool finalizeAll(qz::qzRC_SchedulerThread& scheduler) {
    scheduler.notifyScheduler();
    // Waiting for an outcome instead of residency lets failed loads end the wait too. Earlier
    // loads keep their return code, so the function can be called again after more loads were
    // added.
    return waitUntil([&] {
      scheduler.finalizeRequests(nullptr, 10);
      return std::all_of(resources.begin(), resources.end(),
                         [](const auto& r) { return r->getLastLoadReturnCode() != Handler::RET_PENDING; });
    });
  }

  ProviderClient client;
  std::vector<std::unique_ptr<Blob>> resources;
};

/// Descriptors open in this process.
int openDescriptors() {
  // Each entry of /proc/self/fd is one open descriptor, apart from "." and "..", which the dot
  // check skips. Reading the folder opens one itself: with three descriptors open the loop counts
  // four and the result is three.
  int count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(folder))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(folder);
  }
  return count - 1;  // the folder's own
}

TEST(DynamicLoadingResource, WorkersKeepABoundedSetOfFilesOpenAndSeeThemGrow) {
  registerTestClasses();
  constexpr int kFiles = 40;  // more than a worker keeps open
  std::vector<std::unique_ptr<ScratchFile>> files;
  // Each file holds six bytes such as "file 7", with its digit at offset 5. A one-byte load there
  // shows which file was really read.
  for (int k = 0; k < kFiles; ++k) files.push_back(std::make_unique<ScratchFile>("file " + std::to_string(k % 10)));
  // Taken before the scheduler exists and after the scratch files were closed again, so that later
  // differences come from files the loader holds open.
  const int before = openDescriptors();
  WorkerLoads loads;
  ProviderClient& client = loads.client;
  std::vector<std::unique_ptr<Blob>>& resources = loads.resources;
  auto load = [&](std::size_t file, std::uint64_t offset, std::uint64_t size) {
    loads.load(files[file]->path(), offset, size);
  };
  auto finalizeAll = [&](qz::qzRC_SchedulerThread& scheduler) { return loads.finalizeAll(scheduler); };
  auto scheduler = std::make_unique<qz::qzRC_SchedulerThread>(2);
  scheduler->setResourceRequestClients({&client});
  scheduler->startThread();
  for (std::size_t k = 0; k < files.size(); ++k) load(k, 5, 1);
  // Past the end of the file as it is now.
  load(0, 6, 4);
  ASSERT_TRUE(finalizeAll(*scheduler));
  for (std::size_t k = 0; k < files.size(); ++k) {
    ASSERT_TRUE(resources[k]->isCPUResident()) << "file " << k;
    EXPECT_EQ(char(resources[k]->mData[0]), char('0' + k % 10)) << "file " << k;
  }
  // The last resource is the extra load of four bytes at offset 6, where a six-byte file ends.
  EXPECT_EQ(resources.back()->getLastLoadReturnCode(), Handler::RET_FILE_ERROR);
  EXPECT_LE(openDescriptors(), before + 2 * 16) << "two workers, a few files each";

  // Files kept open are checked again when a block lies past their end.
  for (const auto& file : files) file->write("more", 6);
  for (std::size_t k = 0; k < files.size(); ++k) load(k, 6, 4);
  ASSERT_TRUE(finalizeAll(*scheduler));
  for (std::size_t k = 0; k < files.size(); ++k) {
    // The first round made 41 resources, 40 digits and the one failed load, so the second round
    // starts at index 41.
    const Blob& grown = *resources[files.size() + 1 + k];
    ASSERT_TRUE(grown.isCPUResident()) << "file " << k;
    EXPECT_EQ(std::memcmp(grown.mData.get(), "more", 4), 0) << "file " << k;
  }

  scheduler->flushRequests();
  EXPECT_EQ(openDescriptors(), before) << "a flush closes what the workers kept open";
  runWithin(10000, [&] { scheduler.reset(); }, "loader destruction");
  EXPECT_EQ(openDescriptors(), before);
}

// A single worker makes sure that the one which read the old file also gets the second load.
// Reading through its kept descriptor would give '0' again, because that still refers to the
// replaced file.
TEST(DynamicLoadingResource, AFileReplacedUnderItsNameIsReadAfreshByAWorkerThatKeptItOpen) {
  registerTestClasses();
  ScratchFile file("file 0");
  WorkerLoads loads;
  auto scheduler = std::make_unique<qz::qzRC_SchedulerThread>(1);
  scheduler->setResourceRequestClients({&loads.client});
  scheduler->startThread();
  loads.load(file.path(), 5, 1);
  ASSERT_TRUE(loads.finalizeAll(*scheduler));
  ASSERT_TRUE(loads.resources[0]->isCPUResident());
  EXPECT_EQ(char(loads.resources[0]->mData[0]), '0');

  // Written beside and renamed over, as saves do: the worker still holds the
  // old file open, but the name now means the new one.
  const std::string beside = file.path() + ".new";
  {
    const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "file 7", 6), 6);
    ::close(fd);
  }
  // The new file takes over the scratch path and the ".new" name disappears, so the ScratchFile
  // destructor still finds one file to unlink and an empty folder afterwards.
  ASSERT_EQ(::rename(beside.c_str(), file.path().c_str()), 0);
  loads.load(file.path(), 5, 1);
  ASSERT_TRUE(loads.finalizeAll(*scheduler));
  ASSERT_TRUE(loads.resources[1]->isCPUResident());
  EXPECT_EQ(char(loads.resources[1]->mData[0]), '7');
  runWithin(10000, [&] { scheduler.reset(); }, "loader destruction");
}

TEST(DynamicLoadingResource, FilesKeptOpenByAWorkerDoNotMakeALoadFailWhenDescriptorsRunOut) {
  registerTestClasses();
  constexpr int kFiles = 17;  // one more than a worker keeps open
  std::vector<std::unique_ptr<ScratchFile>> files;
  for (int k = 0; k < kFiles; ++k) files.push_back(std::make_unique<ScratchFile>("file " + std::to_string(k % 10)));
  WorkerLoads loads;
  ProviderClient& client = loads.client;
  std::vector<std::unique_ptr<Blob>>& resources = loads.resources;
  auto load = [&](std::size_t file) { loads.load(files[file]->path(), 5, 1); };
  auto finalizeAll = [&](qz::qzRC_SchedulerThread& scheduler) { return loads.finalizeAll(scheduler); };
  auto scheduler = std::make_unique<qz::qzRC_SchedulerThread>(1);
  scheduler->setResourceRequestClients({&client});
  scheduler->startThread();
  // Loads all files but the last, sixteen in total, so that the single worker holds as many as it
  // keeps before the descriptors run out.
  for (int k = 0; k + 1 < kFiles; ++k) load(std::size_t(k));
  ASSERT_TRUE(finalizeAll(*scheduler));

  // No descriptor left for the process: the next open of a new file fails
  // unless the worker gives back the ones it keeps.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free number, and RLIMIT_NOFILE is one above the highest number allowed.
  // If 0 to 22 are taken, dup gives 23, and a limit of 23 leaves no number for a new open while
  // the open ones go on working.
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit tight = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without privileges.
  tight.rlim_cur = rlim_t(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  load(kFiles - 1);
  // The result is stored, not asserted at once: a failed assertion would return from the test with
  // the limit still lowered and disturb the tests that follow.
  const bool finished = finalizeAll(*scheduler);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(finished);
  EXPECT_EQ(resources.back()->getLastLoadReturnCode(), Handler::RET_OK);
  ASSERT_TRUE(resources.back()->isCPUResident());
  EXPECT_EQ(char(resources.back()->mData[0]), char('0' + (kFiles - 1) % 10));
  runWithin(10000, [&] { scheduler.reset(); }, "loader destruction");
}

// ------------------------------------------------------------------ bonds and guards

class TestIdentifier : public qz::qzResourceIdentifier {};

struct TestBindable : qz::qzBindable {
  // Plays the renderer's part in a release: it counts the call, then breaks the bond by passing
  // the object its own identifier. Without onRelease the object would stay bound and a second
  // release would call it again.
  static void releaseFunction(qz::qzBindable* object) {
    ++sReleases;
    object->onRelease(object->getIdentifier());
  }
  static int sReleases;
};
int TestBindable::sReleases = 0;

TEST(Bindable, FirstBondWinsAndReleaseUnbindsOnce) {
  // The bond count is shared by the whole process, so the test checks differences from this value
  // and not absolute numbers.
  const int bonds = qz::qzLightRenderer::GetBondCount();
  TestIdentifier first, second;
  TestBindable object;
  object.release();
  EXPECT_EQ(TestBindable::sReleases, 0) << "unbound: nothing to release";
  object.onLoad(&TestBindable::releaseFunction, &first);
  object.onLoad(&TestBindable::releaseFunction, &second);
  EXPECT_EQ(object.getIdentifier(), &first);
  EXPECT_EQ(qz::qzLightRenderer::GetBondCount(), bonds + 1);
  object.onRelease(&second);
  EXPECT_EQ(object.getIdentifier(), &first) << "a foreign identifier is ignored";
  object.release();
  object.release();
  EXPECT_EQ(TestBindable::sReleases, 1);
  EXPECT_EQ(object.getIdentifier(), nullptr);
  EXPECT_EQ(qz::qzLightRenderer::GetBondCount(), bonds);
}

// The GPU copy belongs to the object the renderer bound: a copy gets its own
// upload, so releasing both must free that GPU copy once.
TEST(Bindable, CopiesDoNotShareTheBond) {
  // The counter is static and carries over from earlier tests, so it is reset before releases are
  // counted.
  TestBindable::sReleases = 0;
  const int bonds = qz::qzLightRenderer::GetBondCount();
  TestIdentifier first, second;
  TestBindable object;
  object.onLoad(&TestBindable::releaseFunction, &first);
  TestBindable copy(object);
  EXPECT_EQ(copy.getIdentifier(), nullptr) << "copies count no bond and hold none";
  EXPECT_EQ(qz::qzLightRenderer::GetBondCount(), bonds + 1);
  TestBindable target;
  target.onLoad(&TestBindable::releaseFunction, &second);
  target = object;
  EXPECT_EQ(target.getIdentifier(), &second) << "assignment keeps the target's own bond";
  EXPECT_EQ(qz::qzLightRenderer::GetBondCount(), bonds + 2);
  // The copy has no bond, so its release calls nothing. The object and the assignment target each
  // release their own, which makes two.
  copy.release();
  object.release();
  target.release();
  EXPECT_EQ(TestBindable::sReleases, 2);
  EXPECT_EQ(qz::qzLightRenderer::GetBondCount(), bonds);
}

TEST(DataLoader, RestoresTheStateItFound) {
  registerTestClasses();
  ScratchFile file("abcdefgh");
  struct Case {
    const char* what;
    bool resident;
    bool withFile;
    qzDynamicLoadingResource::DynamicResourceState state;
    // Residency expected while the guards are alive; the field resident gives it both before and
    // after.
    bool residentInside;
  };
  const Case cases[] = {
      {"absent, with a file", false, true, qzDynamicLoadingResource::DRS_UNDEFINED, true},
      {"already present", true, true, qzDynamicLoadingResource::DRS_UNDEFINED, true},
      {"controlled", false, true, qzDynamicLoadingResource::DRS_CONTROLLED, false},
      {"absent, no file", false, false, qzDynamicLoadingResource::DRS_UNCONTROLLED, false},
  };
  for (const Case& c : cases) {
    Blob resource(5, 8);
    if (c.withFile) resource.placeIn(file.path(), 0);
    if (c.resident) resource.mData = std::make_unique<std::byte[]>(8);
    resource.setResourceState(c.state);
    {
      // The inner guard is destroyed first. With an absent blob that has a file, the outer guard
      // loads it, the inner one finds it present and leaves it alone, and the outer one frees it
      // at the end. If the inner guard freed it, the outer one would lose its data early.
      qz::qzDataLoader outer(&resource);
      qz::qzDataLoader inner(&resource);
      EXPECT_EQ(resource.isCPUResident(), c.residentInside) << c.what;
      // Only a guard that found the data absent undoes anything; a nested one
      // finds it present unless nothing could load it.
      EXPECT_EQ(inner.hasLoaded(), !c.residentInside) << c.what;
    }
    EXPECT_EQ(resource.isCPUResident(), c.resident) << c.what;
  }
}

/// A hardware renderer that only records what it is asked.
class FakeRenderer : public NullDrawingRenderer {
public:
  void initializeHardwareRenderer() override { ++mInitialized; }
  bool loadGPUData(qzDynamicLoadingResource*, bool) override { return true; }
  bool deleteGPUData(qzDynamicLoadingResource*) override { return true; }
  int mInitialized = 0;
};

TEST(RendererInterface, HardwareRendererSlot) {
  EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), nullptr);
  qz::qzRendererInterface::InitializeRenderer();  // nothing installed: nothing happens
  FakeRenderer renderer;
  qz::qzRendererInterface::SetHardwareRenderer(&renderer);
  EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), &renderer);
  qz::qzRendererInterface::InitializeRenderer();
  qz::qzRendererInterface::FinalizeRenderer();
  EXPECT_EQ(renderer.mInitialized, 1);
  // The slot holds a plain pointer to a local object, so it has to be emptied before the renderer
  // goes out of scope.
  qz::qzRendererInterface::SetHardwareRenderer(nullptr);
}

} // namespace
} // namespace qztest
