// The Vulkan probe against the machine's loader with Mesa's lavapipe, a
// loader name pointing nowhere, and the tests' stand-in loader for what
// lavapipe cannot show.

#include "vulkan/qzVulkanConfigurationPrivate.h"

#include <qzRendering/qzVulkanConfiguration.h>

#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>

namespace {

using qz::qzVulkanConfiguration;
using tMap = qz::qzVariant::qzVariantMapImpl;

// Runs the probe against different loaders and checks the map it fills. The loader name and the
// mode variable belong to the whole process, so a test that changes them would otherwise steer the
// next one; TearDown puts both back after each test, and the tests can run in any order.
class VulkanProbeTest : public ::testing::Test {
protected:
  void TearDown() override {
    qz::impl::SetVulkanLoaderName("libvulkan.so.1");
    unsetenv("QZ_TEST_VULKAN_LOADER_MODE");
  }
  static tMap probeStandIn(const char* mode) {
    setenv("QZ_TEST_VULKAN_LOADER_MODE", mode, 1);
    qz::impl::SetVulkanLoaderName(qz::qzSystemUtils::GetProgramFolder() + "libqzRenderingTestVulkanLoader.so");
    tMap map;
    qzVulkanConfiguration::GetVulkanConfiguration(map);
    return map;
  }
};

TEST_F(VulkanProbeTest, NoLoaderGivesOnlyTheUnknownVersion) {
  qz::impl::SetVulkanLoaderName("/nonexistent/libvulkan.so.1");
  tMap map;
  qzVulkanConfiguration::GetVulkanConfiguration(map);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map["version"].getString(), "n/a");
}

TEST_F(VulkanProbeTest, LavapipeIsACpuDeviceAndASecondCallAppends) {
  // Lavapipe is pinned in memory: unloaded by the probe, its process-wide
  // allocations (made once per load) would be reported as leaks under the
  // leak checker; pinned, they stay reachable from its data.
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
  tMap map;
  qzVulkanConfiguration::GetVulkanConfiguration(map);
  ASSERT_NE(map["version"].getString(), "n/a");
  // With a start position of 0, rfind can match at the very beginning and nowhere else, so 0 means
  // the text starts with "1.".
  EXPECT_EQ(map["version"].getString().rfind("1.", 0), 0u);
  ASSERT_EQ(map["extensions"].getType(), qz::qzVariant::LIST);
  // Both sizes are taken before the second probe, which grows the lists in this same map.
  const std::size_t extensions = map["extensions"].getList().size();
  EXPECT_GT(extensions, 0u);
  ASSERT_EQ(map["devices"].getType(), qz::qzVariant::LIST) << "mesa-vulkan-drivers installs lavapipe";
  const std::size_t devices = map["devices"].getList().size();
  // Other drivers may list their devices too, so one Cpu entry anywhere in the list is enough.
  bool cpu = false;
  for (std::size_t i = 0; i < devices; ++i) {
    const tMap& device = map["devices"].getList()[i].getMap();
    if (device.find("type")->second.getString() == "Cpu") {
      cpu = true;
      EXPECT_NE(device.find("name")->second.getString().find("llvmpipe"), std::string::npos);
    }
    for (const char* key : {"api", "driver", "name", "type", "vendor"}) EXPECT_TRUE(device.contains(key)) << key;
  }
  EXPECT_TRUE(cpu);
  qzVulkanConfiguration::GetVulkanConfiguration(map);
  EXPECT_EQ(map["extensions"].getList().size(), 2 * extensions);
  EXPECT_EQ(map["devices"].getList().size(), 2 * devices);
}

TEST_F(VulkanProbeTest, TheStandInLoadersPaths) {
  tMap old = probeStandIn("1.0");
  ASSERT_EQ(old.size(), 1u) << "a loader without the version query ends there";
  EXPECT_EQ(old["version"].getString(), "n/a");

  tMap empty = probeStandIn("empty");
  EXPECT_EQ(empty["version"].getString(), "1.2.131");
  ASSERT_EQ(empty["extensions"].getType(), qz::qzVariant::LIST);
  EXPECT_EQ(empty["extensions"].getList().size(), 0u);
  EXPECT_FALSE(empty.contains("devices")) << "the instance was refused";

  tMap gpus = probeStandIn("devices");
  ASSERT_EQ(gpus["extensions"].getList().size(), 2u) << "an incomplete answer is asked again";
  EXPECT_EQ(gpus["extensions"].getList()[1].getString(), "VK_KHR_display");
  ASSERT_EQ(gpus["devices"].getList().size(), 2u);
  const tMap& first = gpus["devices"].getList()[0].getMap();
  EXPECT_EQ(first.find("vendor")->second.getString(), "NVIDIA");
  EXPECT_EQ(first.find("type")->second.getString(), "DiscreteGpu");
  EXPECT_EQ(first.find("api")->second.getString(), "1.3.0");
  // The major number 531 does not fit in seven bits: masked that way it would read 19, so this
  // value checks that all ten top bits are used.
  EXPECT_EQ(first.find("driver")->second.getString(), "531.61.0");
  EXPECT_EQ(first.find("name")->second.getString(), "Stub GPU");
  const tMap& second = gpus["devices"].getList()[1].getMap();
  // An id without a known name is printed in decimal: 0x1234 is 4660.
  EXPECT_EQ(second.find("vendor")->second.getString(), "unknown 4660");
  EXPECT_EQ(second.find("type")->second.getString(), "invalid");
  EXPECT_EQ(second.find("api")->second.getString(), "1.0.4095");
}

TEST(VulkanProbeTexts, VersionsTypesAndVendors) {
  // Major sits from bit 22 up, minor from bit 12 and patch in the low twelve bits.
  EXPECT_EQ(qz::impl::VulkanVersionText((1u << 22) | (2u << 12) | 131u), "1.2.131");
  EXPECT_EQ(qz::impl::VulkanVersionText(0), "0.0.0");
  const char* types[] = {"Other", "IntegratedGpu", "DiscreteGpu", "VirtualGpu", "Cpu", "invalid"};
  // Index 5 is the first value past the named types, so the last entry tests the upper bound and
  // -1 below tests the lower one.
  for (int type = 0; type < 6; ++type) EXPECT_EQ(qz::impl::VulkanDeviceTypeName(type), types[type]);
  EXPECT_EQ(qz::impl::VulkanDeviceTypeName(-1), "invalid");
  // The last pair is 0x1002 with bit 16 set as well, and it must still give AMD.
  const std::pair<std::uint32_t, const char*> vendors[] = {
      {0x1002, "AMD"},      {0x1010, "ImgTec"}, {0x10DE, "NVIDIA"},     {0x13B5, "ARM"},
      {0x5143, "Qualcomm"}, {0x8086, "INTEL"},  {0x1234, "unknown 4660"}, {0x11002, "AMD"}};
  for (const auto& [id, name] : vendors) EXPECT_EQ(qz::impl::VulkanVendorName(id), name) << id;
}

} // namespace
