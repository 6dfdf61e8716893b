/*
 * Exercises kv::client::RetrieveBomOfHierarchy, which turns hierarchy records into a table of
 * parts and, on request, a table of instances. The fixture's solver has its part-info requests
 * answered by PartInfoTable, from maps a test fills before it calls retrieve. Part documents pass
 * through the script in kScript, while link and instance documents reach the instances unchanged.
 * Tests read mTable->requests to see what was asked. mParts lives as long as the fixture, so a
 * test that retrieves several times clears it where old parts would matter.
 */
#include "PendingTableImplementation.h"

#include <LumerisPlugin/RetrieveBomOfHierarchy.h>

#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <qzSystem/qzProgressNotifier.h>
#include <TaskCore/UseCaseGetPartInfo.h>

#include <QTimer>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The ids of one request as plain numbers, so that a test can compare them with literals.
struct PartInfoRequest {
  std::vector<std::uint32_t> parts;
  std::vector<std::uint32_t> links;
  std::vector<std::uint32_t> instanceMetadata;
};

// The part-info answers of a build, from tables the test fills; each request
// is answered from the event loop, which the retrieval runs while it waits.
// Stands in for the database adapter's implementation: the test cluster
// holds no part metadata documents.
class PartInfoTable
    : public plugintest::PendingTableImplementation<kv::client::UseCaseGetPartInfo, PartInfoRequest> {
public:
  using PendingTableImplementation::PendingTableImplementation;

  // Keyed by the bare id; the source BuildSource is added when an answer is filled.
  std::map<std::uint32_t, QVariantMap> partDocuments, linkDocuments, instanceDocuments;

  std::string getImplementationDebugString() const override { return "PartInfoTable"; }

protected:
  // The answer waits for a zero timer, so it comes only after this start has returned and the
  // event loop has turned.
  void onStartImpl() override {
    PendingTableImplementation::onStartImpl();
    QTimer::singleShot(0, [this] { answer(); });
  }
  // Part and instance metadata ids are read for BuildSource only; link ids are taken whatever
  // their source.
  PartInfoRequest read(const kv::client::UseCaseGetPartInfo& input) const override {
    PartInfoRequest request;
    request.parts = input.getPids()->getList(kv::BuildSource);
    for (kv::tLinkId link : *input.getLinkIds()) request.links.push_back(link.value());
    request.instanceMetadata = input.getInstanceMdIds()->getList(kv::BuildSource);
    return request;
  }
  // An id without a document gets no entry and no error, which is how a test plays a part or link
  // the database knows nothing about.
  void fill(const PartInfoRequest& request, kv::client::UseCaseGetPartInfo& answer) const override {
    for (std::uint32_t id : request.parts)
      if (const auto found = partDocuments.find(id); found != partDocuments.end())
        answer.getPartInfoResult()[kv::tPartId(id, kv::BuildSource)] = found->second;
    for (std::uint32_t id : request.links)
      if (const auto found = linkDocuments.find(id); found != linkDocuments.end())
        answer.getPartInfoResultLinkMd()[kv::tLinkId(id, kv::BuildSource)] = found->second;
    for (std::uint32_t id : request.instanceMetadata)
      if (const auto found = instanceDocuments.find(id); found != instanceDocuments.end())
        answer.getPartInfoResultInstanceMd()[kv::tInstanceMetadataId(id, kv::BuildSource)] = found->second;
  }
  // Copies the three maps that fill writes to. A further result map would need a line here too, or
  // the caller would not see it.
  void handOver(kv::client::UseCaseGetPartInfo& answer, kv::client::UseCaseGetPartInfo& result) const override {
    result.getPartInfoResult() = answer.getPartInfoResult();
    result.getPartInfoResultLinkMd() = answer.getPartInfoResultLinkMd();
    result.getPartInfoResultInstanceMd() = answer.getPartInfoResultInstanceMd();
  }
};

// The attributes of a part: its "mass", and its "name" and "path" when it has one.
const char* const kScript = R"(
    function version_getVersion() { return 7; }
    function idcard_compute(b) { return {}; }
    function export_getPartBom(d, leaf) {
      var bom = { mass: d.metadata.mass };
      if (d.metadata.name) bom.id = d.metadata.name;
      if (d.metadata.path) bom._sourcemodelpath = d.metadata.path;
      return bom;
    })";

// The script reads its attributes from d.metadata, hence the extra level.
QVariantMap partDocument(const QVariantMap& metadata) { return {{QStringLiteral("metadata"), metadata}}; }

// Only the part's source can vary; the other ids are of BuildSource. An instanceMetadata of 0
// means the instance has none, and no request asks for it.
kv::HierarchyExportResult record(std::uint32_t instance, std::uint32_t part, std::uint32_t link,
                                 std::uint32_t instanceMetadata, kv::SourceName partSource = kv::BuildSource) {
  kv::HierarchyExportResult entry;
  entry.instanceId = kv::tPartInstanceId(instance, kv::BuildSource);
  entry.partId = kv::tPartId(part, partSource);
  entry.linkId = kv::tLinkId(link, kv::BuildSource);
  entry.instanceMdId = kv::tInstanceMetadataId(instanceMetadata, kv::BuildSource);
  return entry;
}

class RetrieveBom : public ::testing::Test {
protected:
  // The script has to be loaded before retrieve can use it. A failed ASSERT in SetUp keeps the
  // test body from running.
  void SetUp() override { ASSERT_TRUE(mScript.initializeScriptCustomizer(QString::fromUtf8(kScript))); }

  // With null for `instances` only the parts are retrieved: neither link nor instance metadata ids
  // are asked for.
  bool retrieve(const std::vector<kv::HierarchyExportResult>& hierarchy, kv::client::tBomInstances* instances,
                qz::qzProgressNotifierInterface* progress = nullptr) {
    return kv::client::RetrieveBomOfHierarchy(mSolver.get(), hierarchy, mParts, instances, &mScript, progress);
  }

  // Must stay above mSolver. Members are initialised in the order of declaration, so below it this
  // null would overwrite the pointer that MakeTableSolver has set.
  PartInfoTable* mTable = nullptr;
  std::unique_ptr<kv::client::UseCaseSolver> mSolver = plugintest::MakeTableSolver(mTable);
  kv::client::GuiScriptCustomizer mScript;
  kv::client::tBomParts mParts;
};

TEST_F(RetrieveBom, FillsPartsThroughTheScriptAndInstancesFromTheirIds) {
  mTable->partDocuments = {
      {10, partDocument({{"name", "bolt"}, {"path", "/m/10.qeb"}, {"mass", 2}})},
      {11, partDocument({{"mass", 3}})},
      {13, partDocument({{"mass", 4}})},
  };
  mTable->linkDocuments = {{100, {{"link", "a"}}}, {101, {{"link", "b"}}}};
  mTable->instanceDocuments = {{1000, {{"colour", "red"}}}};
  kv::client::tBomInstances instances;
  // Part 10 twice; part 12 of another source, last, is passed over.
  ASSERT_TRUE(retrieve({record(1, 10, 100, 1000), record(2, 10, 101, 0), record(3, 11, 102, 1001),
                        record(4, 13, 101, 0), record(5, 12, 103, 1002, kv::SourceName(1))},
                       &instances));
  ASSERT_EQ(mTable->requests.size(), 1u);
  // Ids come in the order of their first record and once each: part 10 is used twice but asked
  // once. Part 12 is left out for its source.
  EXPECT_EQ(mTable->requests[0].parts, (std::vector<std::uint32_t>{10, 11, 13}));
  // Link 101 serves records 2 and 4 and is asked once; link 103 is dropped together with part 12.
  EXPECT_EQ(mTable->requests[0].links, (std::vector<std::uint32_t>{100, 101, 102}));
  // The two zeros are skipped, and 1002 goes with part 12. 1001 is asked although the table has no
  // document for it.
  EXPECT_EQ(mTable->requests[0].instanceMetadata, (std::vector<std::uint32_t>{1000, 1001}));

  ASSERT_EQ(mParts.size(), 3u);
  const kv::client::BomPartRecord& bolt = mParts.at(kv::tPartId(10, kv::BuildSource));
  EXPECT_EQ(bolt.name, "bolt");
  EXPECT_EQ(bolt.sourceModelPath, "/m/10.qeb");
  EXPECT_FALSE(bolt.hasGeometry);
  ASSERT_NE(bolt.semanticMetadata, nullptr);
  // The attributes come out sorted by key, not in the order in which the script set them, where
  // mass was first.
  EXPECT_EQ(bolt.semanticMetadata->get().toString(), "(_sourcemodelpath=/m/10.qeb),(id=bolt),(mass=2)");
  // Two parts without a name do not clash.
  EXPECT_EQ(mParts.at(kv::tPartId(11, kv::BuildSource)).name, "");
  EXPECT_EQ(mParts.at(kv::tPartId(13, kv::BuildSource)).name, "");

  // Four of the five records: part 10 gives two instances, the part of the other source none.
  ASSERT_EQ(instances.size(), 4u);
  const auto& first = instances.at(kv::tPartInstanceId(1, kv::BuildSource));
  EXPECT_EQ(first.linkMetadata, (QVariantMap{{"link", "a"}}));
  EXPECT_EQ(first.instanceMetadata, (QVariantMap{{"colour", "red"}}));
  // Record 4 shares link 101 with record 2, and the single answer has to reach it as well.
  EXPECT_EQ(instances.at(kv::tPartInstanceId(4, kv::BuildSource)).linkMetadata, (QVariantMap{{"link", "b"}}));
  // Link 102 was asked but has no document, so the metadata stays empty and the retrieval still
  // succeeds.
  EXPECT_TRUE(instances.at(kv::tPartInstanceId(3, kv::BuildSource)).linkMetadata.isEmpty());
  // The id is kept even when no document came for it.
  EXPECT_EQ(instances.at(kv::tPartInstanceId(3, kv::BuildSource)).instanceMetadataId.value(), 1001u);
}

TEST_F(RetrieveBom, AsksInBatchesOfAtMost5000Ids) {
  // 12 000 distinct parts without instances: 5000, 5000 and 2000 part ids.
  std::vector<kv::HierarchyExportResult> hierarchy;
  // Link and instance metadata ids are set here as well, so the empty lists checked below come
  // from the null `instances`, not from missing ids.
  for (std::uint32_t i = 1; i <= 12000; ++i) hierarchy.push_back(record(i, i, i, i));
  ASSERT_TRUE(retrieve(hierarchy, nullptr));
  ASSERT_EQ(mTable->requests.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mTable->requests[i].parts.size(), i < 2 ? 5000u : 2000u) << i;
    EXPECT_TRUE(mTable->requests[i].links.empty());
    EXPECT_TRUE(mTable->requests[i].instanceMetadata.empty());
  }
  // Batches follow the order of the hierarchy: the first ends with part 5000.
  EXPECT_EQ(mTable->requests[1].parts.front(), 5001u);

  // With instances, a part and a link each: 2500 records fill a batch, and
  // every batch's answer reaches its own records.
  mTable->requests.clear();
  // Drops the 12 000 parts of the first half, so the second starts from an empty table.
  mParts.clear();
  hierarchy.clear();
  // 2600 records with a part and a link each make 5200 ids, which is one full batch of 5000 and a
  // second one of 200.
  for (std::uint32_t i = 1; i <= 2600; ++i) {
    hierarchy.push_back(record(i, i, i, 0));
    // Each link's document carries its own id, which equals the instance id, so an answer given to
    // the wrong record shows in the loop at the end.
    mTable->linkDocuments[i] = {{"link", i}};
  }
  kv::client::tBomInstances instances;
  ASSERT_TRUE(retrieve(hierarchy, &instances));
  ASSERT_EQ(mTable->requests.size(), 2u);
  // The limit holds for the three kinds of id together, not for each kind.
  EXPECT_EQ(mTable->requests[0].parts.size() + mTable->requests[0].links.size() +
                mTable->requests[0].instanceMetadata.size(),
            5000u);
  ASSERT_EQ(instances.size(), 2600u);
  for (const auto& [id, instance] : instances)
    ASSERT_EQ(instance.linkMetadata.value(QStringLiteral("link")).toUInt(), id.value()) << id.value();

  mTable->requests.clear();
  // An empty hierarchy counts as success.
  EXPECT_TRUE(retrieve({}, &instances));
  EXPECT_TRUE(mTable->requests.empty()) << "nothing asked";
}

TEST_F(RetrieveBom, FailsOnAnErrorARepeatedNameOrACancel) {
  {
    qztest::LogCapture log;
    // Makes the table answer with an error, whose text has to turn up in the log once.
    mTable->error = QStringLiteral("database gone");
    EXPECT_FALSE(retrieve({record(1, 10, 100, 0)}, nullptr));
    EXPECT_EQ(log.count("RetrieveBomOfHierarchy error database gone"), 1);
    // The table is shared by the blocks of this test, so a leftover error would also fail the next
    // one.
    mTable->error.clear();
  }
  {
    qztest::LogCapture log;
    mParts.clear();
    // Two different parts with the same name are an error, whereas the test above lets two parts
    // with no name pass.
    mTable->partDocuments = {{10, partDocument({{"name", "same"}})}, {11, partDocument({{"name", "same"}})}};
    EXPECT_FALSE(retrieve({record(1, 10, 100, 0), record(2, 11, 100, 0)}, nullptr));
    EXPECT_EQ(log.count("RetrieveBomOfHierarchy error, customization script return non-unique part name (field id "
                        "returned by export_getPartBom) same"),
              1);
  }
  {
    qztest::LogCapture log;
    mParts.clear();
    qz::qzProgressNotifier cancelled;
    // The flag is set before the call, yet the table still counts one cancelled request: the
    // request is started and then given up.
    cancelled.setInternalCancelFlag(true);
    EXPECT_FALSE(retrieve({record(1, 10, 100, 0)}, nullptr, &cancelled));
    EXPECT_FALSE(log.has(qz::CRITICAL, "", "RetrieveBomOfHierarchy")) << "a cancel is not an error";
    EXPECT_EQ(mTable->cancelled, 1);
  }
}

} // namespace
