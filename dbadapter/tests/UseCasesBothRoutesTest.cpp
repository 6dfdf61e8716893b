// One run of each of the filter-content, geometry-instance, part
// information, identity-card, part-instance listing and search use cases on
// the direct route and over HTTP, against the stand-in session functions
// and the build's set helpers of StandInSessionSchema.sql.
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/UseCaseGetFilterContentImpl.h>
#include <KevraneDBAdapter/UseCaseGetGeometryInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstanceInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseSearchPartsImpl.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "AdapterDatabase.h"
#include "FakeDictionary.h"
#include "DictionaryServices.h"
#include "FakeServices.h"
#include "QzLogCapture.h"

#include <TaskCore/UseCaseGetFilterContent.h>
#include <TaskCore/UseCaseGetGeometryInstances.h>
#include <TaskCore/UseCaseGetPartInfo.h>
#include <TaskCore/UseCaseGetPartInstanceInfo.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSearchParts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using kv::kvimpl::FilterManager;
using kv::kvimpl::UseCaseImplInterface;

using Services = adaptertest::DictionaryServices;

// One implementation's statement and reading, run through the manager.
struct UseCaseRun {
  // The three pointers are borrowed: answer() points them at the caller's implementation and at
  // fixture members, so they stay valid for the length of one synchronous query.
  UseCaseImplInterface* impl;
  const kv::client::InstanceIdToGeomIdCache* table;
  const of::ofGeometricDbCache* cache;
  std::string error;
  // Keeps what buildStatement returned, so that answer() can tell a statement that was not built
  // from a query that failed later.
  bool built = false;
};

// Set-up callback for executeSynchronousQuery. The context comes back as an untyped pointer and
// the cast is unchecked, so it must be the UseCaseRun that answer() passed in. The "t" has to
// match the name connect() opens. What buildStatement writes to rowByRow and ids is dropped here.
bool SetupUseCase(void* context, qz::pg::qzPostgreBinaryQueryInterface& query) {
  auto* run = static_cast<UseCaseRun*>(context);
  bool rowByRow = false;
  kv::kvimpl::UseCaseServerIds ids;
  run->built = run->impl->buildStatement(query, rowByRow, ids, "t");
  return run->built;
}

// Reading callback. An invalid result is turned away before readResult touches it. A reading error
// does not change the return value: it lands in run->error, which is why the test compares the
// error string as well. The canceled flag is local and stays false, so the reading is not cut
// short.
bool ReadUseCase(void* context, kv::kvimpl::kvGenericResult& result) {
  auto* run = static_cast<UseCaseRun*>(context);
  if (!result.isValid()) return false;
  kv::client::InstanceIdToGeomIdConverter converter(run->table);
  std::atomic<bool> canceled(false);
  run->impl->readResult(result, converter, *run->cache, canceled, run->error);
  return true;
}

class UseCasesBothRoutes : public adaptertest::AdapterDatabase {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    // A fatal assertion leaves only the function it fires in, so a failed base SetUp would
    // otherwise carry on into the lines below.
    if (HasFatalFailure()) return;
    ASSERT_EQ(addPartInstanceTables(), "");
    mManager = std::make_unique<FilterManager>();
    ASSERT_TRUE(mTable.loadCache(mFolder + "/b1/InstanceIdTable.bin.compressed", adaptertest::BuildProperties("b1")));
  }
  void TearDown() override {
    // The manager was given raw pointers to the base fixture's pools, so it goes before the base
    // tears down.
    mManager.reset();
    AdapterDatabase::TearDown();
  }

  // Opens the manager on one route. A null database pool is the only difference between the two
  // calls; the HTTP pool, URL and token are passed both times.
  bool connect(bool http) {
    return mManager->connectToDb("t", mDmuInfo, http ? nullptr : mPool.get(), mParameters, mHttpPool.get(),
                                 mQueryUrl, mToken, mGeometricCache, 1, &mServices);
  }

  // Prepares `impl` for `question`, runs it and hands its answer over.
  template <class Client>
  std::unique_ptr<Client> answer(UseCaseImplInterface& impl, const kv::client::UseCaseInterface& question,
                                 std::string& error) {
    // These are EXPECT checks because ASSERT needs a function returning void. A failure here is
    // recorded and the remaining steps still run.
    EXPECT_TRUE(impl.prepare(&question));
    // The job lives on the stack, which works because the query is synchronous: both callbacks
    // have to finish before this function returns.
    UseCaseRun job{&impl, &mTable, &mGeometricCache, {}, false};
    EXPECT_TRUE(mManager->executeSynchronousQuery(&job, SetupUseCase, ReadUseCase));
    EXPECT_TRUE(job.built);
    // Overwritten by each call, so a caller that reuses one string sees only the latest answer's
    // error.
    error = job.error;
    // The caller becomes the owner of the result. The cast is unchecked, so Client must be the use
    // case that belongs to `impl`.
    return std::unique_ptr<Client>(static_cast<Client*>(impl.takeResult()));
  }

  Services mServices;
  kv::client::InstanceIdToGeomIdCache mTable;
  std::unique_ptr<FilterManager> mManager;
};

TEST_F(UseCasesBothRoutes, EachUseCaseOnEachRoute) {
  // Both passes ask the same questions and expect the same answers; the trace names the route in a
  // failure message.
  for (bool http : {false, true}) {
    SCOPED_TRACE(http ? "over HTTP" : "direct");
    ASSERT_TRUE(connect(http));
    std::string error;

    kv::client::UseCaseGetFilterContent filterContent;
    kv::kvimpl::UseCaseGetFilterContentImpl filterContentImpl;
    auto content = answer<kv::client::UseCaseGetFilterContent>(filterContentImpl, filterContent, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(content->getResult().piids.getList(kv::BuildSource), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(content->getResult().giids.getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 20}));
    EXPECT_TRUE(called("filters_getfiltercontent:0|0||0"));

    kv::tPIIDVector instances;
    // Asked as 3, 1 but expected as 10, 30: the vectors are compared in order, so the answer has
    // to come out ascending whatever the order of the question.
    instances.editList(kv::BuildSource) = {3, 1};
    kv::client::UseCaseGetGeometryInstances byInstances, byPart;
    byInstances.setUseCaseData(instances);
    byPart.setUseCaseData(kv::tPartId(4, kv::BuildSource));
    kv::kvimpl::UseCaseGetGeometryInstancesImpl instancesImpl, partImpl;
    // The temporary that owns the answer lives until the whole comparison is done, so the list can
    // be read straight from it.
    EXPECT_EQ(answer<kv::client::UseCaseGetGeometryInstances>(instancesImpl, byInstances, error)
                  ->getGiidResult()
                  .getList(kv::BuildSource),
              (std::vector<std::uint32_t>{10, 30}));
    EXPECT_EQ(
        answer<kv::client::UseCaseGetGeometryInstances>(partImpl, byPart, error)->getGiidResult().getList(kv::BuildSource),
        (std::vector<std::uint32_t>{10, 20}));

    kv::tPIDVector parts;
    // Two parts and one link with no metadata ids. Parts and links are answered in separate maps,
    // so the part map must hold exactly two entries and link 8 is looked up in the other.
    parts.editList(kv::BuildSource) = {6, 5};
    kv::tIMDIDVector metadata;
    const std::vector<kv::tLinkId> links = {kv::tLinkId(8, kv::BuildSource)};
    kv::client::UseCaseGetPartInfo partInfo;
    partInfo.setUseCaseData(parts, links, metadata);
    kv::kvimpl::UseCaseGetPartInfoImpl partInfoImpl;
    auto info = answer<kv::client::UseCaseGetPartInfo>(partInfoImpl, partInfo, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(info->getPartInfoResult().size(), 2u);
    EXPECT_EQ(info->getPartInfoResult().at(kv::tPartId(5, kv::BuildSource)).value("id").toString(), "partmetadata5");
    EXPECT_EQ(info->getPartInfoResultLinkMd().at(kv::tLinkId(8, kv::BuildSource)).value("n").toInt(), 8);

    kv::tPIIDVector cardOf;
    cardOf.editList(kv::BuildSource) = {3, 2};
    kv::client::UseCaseGetPartInstanceInfo card;
    card.setUseCaseData(cardOf, nullptr, true);
    kv::kvimpl::UseCaseGetPartInstanceInfoImpl cardImpl;
    auto cards = answer<kv::client::UseCaseGetPartInstanceInfo>(cardImpl, card, error);
    EXPECT_EQ(error, "");
    // Fatal, so that a short answer ends the test before it is indexed. Entry 0 is instance 2
    // although the question listed 3 first.
    ASSERT_EQ(cards->getPartInstanceInfoResult().size(), 2u);
    const kv::client::PartInstanceInfo& second = cards->getPartInstanceInfoResult()[0];
    EXPECT_EQ(second.instanceId, kv::tPartInstanceId(2, kv::BuildSource));
    ASSERT_EQ(second.instanceIds.size(), 2u);
    // Also fatal, because the next line reads element 0 of this list.
    ASSERT_EQ(second.annotationViews[1].size(), 1u);
    EXPECT_EQ(second.annotationViews[1][0].rasterIds, (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(second.attachedDocuments[1].size(), 1u);
    EXPECT_TRUE(second.isLeaf);

    kv::client::UseCaseGetPartInstances listing;
    kv::tPIDVector listed;
    listed.insert(kv::BuildSource, 4);
    listing.setUseCaseDataPidAndLid(listed, nullptr, nullptr);
    kv::kvimpl::UseCaseGetPartInstancesImpl listingImpl;
    auto list = answer<kv::client::UseCaseGetPartInstances>(listingImpl, listing, error);
    EXPECT_EQ(error, "");
    // Guards the dereference of begin() below. Part 4 must list the same geometry, 10 and 20, as
    // the geometry-instance question by part did.
    ASSERT_EQ(list->getPartInstanceResult().size(), 1u);
    const auto& entry = list->getPartInstanceResult().begin()->second;
    EXPECT_EQ(entry.instanceClasses.size(), 2u);
    EXPECT_EQ(entry.geometryInstances.getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 20}));

    kv::tGIIDVector geometry;
    // The reverse of the first geometry question: there instances 3 and 1 gave geometry 10 and 30,
    // here geometry 30 and 10 must give instances 1 and 3. This form is read through
    // getPiidResult.
    geometry.editList(kv::BuildSource) = {30, 10};
    kv::client::UseCaseGetPartInstances byGeometry;
    byGeometry.setUseCaseDataGiid(geometry, nullptr, nullptr);
    kv::kvimpl::UseCaseGetPartInstancesImpl byGeometryImpl;
    EXPECT_EQ(answer<kv::client::UseCaseGetPartInstances>(byGeometryImpl, byGeometry, error)
                  ->getPiidResult()
                  .getList(kv::BuildSource),
              (std::vector<std::uint32_t>{1, 3}));

    kv::client::UseCaseSearchParts search;
    // The 20 and "f1" given here reappear in the recorded call checked at the end, as
    // "sourceincludefilter=f1|20".
    search.setSearchInfo("bolt", nullptr, nullptr, true, 20, {"f1"});
    kv::kvimpl::UseCaseSearchPartsImpl searchImpl;
    auto hits = answer<kv::client::UseCaseSearchParts>(searchImpl, search, error);
    EXPECT_EQ(error, "");
    // The search keeps its own list of errors beside the reading error, so both have to be empty.
    EXPECT_TRUE(hits->getSearchErrors().empty());
    ASSERT_EQ(hits->getPartResult().size(), 1u);
    EXPECT_EQ(hits->getPartResult().front().metadata.value("id").toString(), "doc7");
    EXPECT_EQ(hits->getGiidResult().getList(kv::BuildSource), (std::vector<std::uint32_t>{20, 30}));
    // Each pass closes its connection, so the next connect() starts from a disconnected manager.
    mManager->disconnectFromDb();
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(*mConnection);
  ASSERT_TRUE(query.execSynchronous("SELECT args FROM \"UserData_t\".calls WHERE fn = 'searchInMetadata'"));
  // One search on each of two routes leaves two recorded calls; a route that skipped the function
  // or called it twice changes the count.
  ASSERT_EQ(query.getResult().getRowCount(), 2);
  // The query has no ORDER BY, so row 0 may come from either route. The checks below should
  // therefore name only text that both routes send.
  const std::string args = query.getResult().getValueAsText(0, 0);
  // The highlight request comes first, on the unigram index of every
  // searched field, then the id-card filter; then count, contexts, limit.
  EXPECT_NE(args.find("|highlight={\"encoder\":\"default\",\"fields\":{\"_all_strings._lc_unigram\":{},"
                      "\"parts._all_strings._lc_unigram\":{}},\"fragment_size\":60,\"highlight_query\":{\"bool\""),
            std::string::npos)
      << args;
  // Matching the end of the string also pins that no argument follows the last one.
  EXPECT_TRUE(args.ends_with("\"number_of_fragments\":5,\"order\":\"score\",\"post_tags\":[\"\"],\"pre_tags\":[\"\"]};"
                             "sourceincludefilter=f1|20|0|0|true"))
      << args;
}

} // namespace
