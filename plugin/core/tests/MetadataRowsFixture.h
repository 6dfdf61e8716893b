#pragma once

// The identity card's pooled rows over a real id-card manager (no build:
// its panel holds the cards set here), the plug-in's annotation view manager
// on a session of its own, the query tests' attribute dictionary, the
// viewer's settings in a private folder (the diagnostic mode) and a build
// description whose unit a test may set. The rows find these through the
// row neighbours' source, as they would find the plug-in's.
#include "AnnotationTestHost.h"
#include "PluginWithSettings.h"

#include <FakeDictionary.h>

#include <LumerisPlugin/IdCardItemView.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataDefaultWidgetBase.h>

#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofUnit.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace lumerisplugintest {

/// A header of `level` at row 0 and one entry of its card at row 1.
inline kv::client::tIdCardItemView CardRows(std::uint32_t level) {
  kv::client::tIdCardItemView rows;
  rows.mRows.resize(2);
  rows.mRows[0].mKind = kv::client::tIdCardRow::cLevelHeader;
  rows.mRows[0].mLevel = level;
  rows.mRows[0].mParentIndex = -1;
  rows.mRows[1].mKind = kv::client::tIdCardRow::cDefaultEntry;
  rows.mRows[1].mParentIndex = 0;
  return rows;
}

class MetadataRowsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.ok);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    views.open();
    kv::client::IdCardManager::Neighbours neighbours;
    neighbours.annotationViews = &views.manager;
    neighbours.settings = [this]() -> const kv::client::SessionSettingsModel* {
      return views.settings();
    };
    manager.setNeighbours(neighbours);
    kv::client::IdCardRowNeighbours::SetSource([this](kal::qzDMIApplication*) {
      kv::client::IdCardRowNeighbours rowNeighbours{&manager, &dictionary, views.settings(),
                                                    &views.manager};
      rowNeighbours.build = &build;
      return rowNeighbours;
    });
  }
  void TearDown() override {
    kv::client::IdCardRowNeighbours::SetSource({});
    kv::client::MetadataDefaultWidgetBase::SetHtmlOpener({});
  }
  kal::qzDMIApplication* application() { return &host.manager; }
  void setDiagMode(bool on) {
    host.manager.getSettings().setValue(QStringLiteral("enablediag"), on);
  }
  /// The build's length unit, by its long name ("meter").
  void setBuildUnit(const char* unit) {
    qz::qzVariant::qzVariantMapImpl properties;
    properties["unit"] = unit;
    of::ofBuildProperties buildProperties;
    buildProperties.initFromMap(properties);
    build =
        of::ofDMUInfo({}, of::ofDMUInfo::GDL_Local, "", "", 0, {}, buildProperties, "", "", {}, {});
  }

  /// A row of that class, `width` wide, as the list sizes it.
  template <class Row> std::unique_ptr<Row> makeRow(int width) {
    std::unique_ptr<Row> row(static_cast<Row*>(Row::WidgetFactory(nullptr, application())));
    row->setFixedSize(width, 32);
    return row;
  }

  PluginWithSettings host;
  annotationtest::AnnotationTestHost views;
  querytest::FakeDictionary dictionary;
  kv::client::IdCardManager manager{nullptr, nullptr};
  of::ofDMUInfo build;
};

/// The row's form widget of that object name.
template <class T = QWidget> T& Child(const QWidget& row, const char* name) {
  T* child = row.findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::runtime_error(name);
  return *child;
}

/// The texts of a menu's actions, separators left out.
inline QStringList Texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

inline QAction* Action(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

} // namespace lumerisplugintest
