// The container-building fuzz harness over its seeds, whole and cut at
// every length and at every point of their tree, so that the dev and asan
// runs exercise it too.

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/factory.h>

#include "DocumentTestSupport.h"
#include "TestContents.h"
#include "TreeCuts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int ContainerBuildFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<QByteArray> Seeds() { return tasktest::ReadSeeds(QZ_TASKCORE_CONTAINER_CORPUS); }

TEST(ContainerBuildFuzz, SeedsCutAtEveryLength) {
  const std::vector<QByteArray> seeds = Seeds();
  ASSERT_EQ(seeds.size(), 4u);
  {
    // Whole, the seeds read; all but the one that repeats a content id build.
    const tasktest::RegisteredTestContents types;
    kv::asset::factory::RegisterContentToIgnore("configuration");
    int built = 0;
    for (const QByteArray& seed : seeds) {
      QVariantMap document = tasktest::FromJson(seed.toStdString());
      kv::asset::PrivateContainer record;
      ASSERT_TRUE(tasktest::Read(record, document));
      std::unique_ptr<kv::asset::ContainerInterface> container(
          kv::asset::factory::BuildContainer(record));
      built += container != nullptr;
    }
    EXPECT_EQ(built, 3);
    kv::asset::factory::UnRegisterContentToIgnore("configuration");
  }
  // Cut at every length of their text (which reaches the JSON reader), and
  // at every point of their tree (which reaches the document reader and
  // the builder: few cuts of the text parse).
  const auto run = [](const std::string& bytes) {
    return ContainerBuildFuzzOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  for (const QByteArray& seed : seeds) {
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(run(seed.left(length).toStdString()), 0) << length;
    for (const QVariant& cut : tasktest::NestedCuts(tasktest::FromJson(seed.toStdString())))
      ASSERT_EQ(run(tasktest::ToJson(cut.toMap())), 0) << tasktest::ToJson(cut.toMap());
  }
}

} // namespace
