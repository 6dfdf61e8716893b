// The configuration tool opens the selector, through the GUI services, on
// the id current at the click.

#include <LumerisWidgets/ConfigurationTool.h>

#include "FakeGuiServices.h"

#include <TaskCore/ServicesInterface.h>

#include <gtest/gtest.h>

#include <QPushButton>

namespace {

/// Records the ids the selector was opened on instead of running it.
class SelectorGuiServices : public contenttest::FakeGuiServices {
public:
  int execConfigurationSelector(const QByteArray& id) override {
    mOpened.push_back(id);
    return 0;
  }
  std::vector<QByteArray> mOpened;
};

TEST(ConfigurationToolTest, SelectorOpensOnTheLastIdGiven) {
  SelectorGuiServices gui;
  kv::client::ServicesInterface services;
  services.mGuiServices = &gui;
  kv::client::ConfigurationTool tool(&services, "configuration", "Configuration");
  EXPECT_EQ(tool.getContent(), nullptr);
  ASSERT_TRUE(tool.getHeader());
  auto* button = tool.findChild<QPushButton*>(QStringLiteral("editButton"));
  ASSERT_TRUE(button);
  button->click();
  tool.setApplicableConfId("first");
  tool.setApplicableConfId("second");
  button->click();
  EXPECT_EQ(gui.mOpened, (std::vector<QByteArray>{QByteArray(), QByteArray("second")}));
}

} // namespace
