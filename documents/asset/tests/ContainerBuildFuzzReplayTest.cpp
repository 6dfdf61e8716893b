// The container-building fuzz harness over its seeds, whole and cut at
// every length, so that the dev and asan runs exercise it too.

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/factory.h>

#include "DocumentTestSupport.h"
#include "TestContents.h"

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
  for (const QByteArray& seed : seeds) {
    for (int length = 0; length <= seed.size(); ++length)
      ASSERT_EQ(ContainerBuildFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()),
                                           static_cast<std::size_t>(length)),
                0)
          << length;
  }
}

} // namespace
