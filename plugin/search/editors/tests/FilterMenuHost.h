#pragma once

// The filter editors' test host (session, context, a task with a layer,
// the plug-in's common services with the test's action manager) with the
// task library's create actions registered in that manager, whose undo
// stack runs them.
//
// Three stand-ins, each where the real part needs what cannot run here:
// the attribute dictionary (the real one is filled from a build's metadata
// index in the database), the GUI services' editor table (the real one
// answers the main widget's editors, and no main widget is built here) and
// the selection services (the real ones read the selection of a loaded
// build's display).
#include "EditorTestHost.h"

#include <LumerisPlugin/GuiServices.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/SelectionServicesInterface.h>

#include <QUndoStack>

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace filtermenutest {

/// A dictionary listing the records given, in that order.
class ListedDictionary : public kv::client::AttributesDictionnaryInterface {
public:
  AttributeInfo& add(const QString& name, std::int32_t type, const QString& label = QString()) {
    AttributeInfo& info = mRecords.emplace_back();
    info.mName = name;
    info.mLabel = label.isEmpty() ? name : label;
    info.mType = type;
    return info;
  }
  const AttributeInfo& getAttributeInfo(const QString& name) const override {
    for (const AttributeInfo& info : mRecords)
      if (info.mName == name) return info;
    return mUnknown;
  }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mRecords; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const override {
    return mConfigured;
  }

private:
  // Records are added before any reader keeps a pointer to one.
  std::vector<AttributeInfo> mRecords;
  AttributeInfo mUnknown;
  std::map<std::string, std::set<std::string>> mConfigured;
};

/// The host's common services, listing the test's own dictionary.
class ListingCommonServices : public editortest::EditorCommonServices {
public:
  kv::client::AttributesDictionnaryInterface* getAttributesDictionnary() override { return &listed; }
  ListedDictionary listed;
};

/// The plug-in's GUI services with the editors the test registers.
class HostGuiServices : public kv::client::GuiServices {
public:
  HostGuiServices() : GuiServices(nullptr, nullptr, nullptr, nullptr) {}
  kv::client::FilterEditorWidgetInterface* getFilterEditor(const kv::client::tServicesFilterType& type) override {
    const auto found = mEditors.find({type.mType, type.mSetType});
    return found == mEditors.end() ? nullptr : found->second;
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, kv::client::FilterEditorWidgetInterface*> mEditors;
};

class HostSelection : public kv::client::SelectionServicesInterface {
public:
  const kv::tGIIDVector* getSelection() override { return &mSelection; }
  const kv::tGIIDVector* getPreselection() override { return nullptr; }
  bool getSelectionBoundingBox(Wm4::Box3<float>&) override { return false; }
  void getOBBDiagonalSquared(const kv::tGIIDVector&, std::vector<float>&) override {}
  kv::tGIIDVector mSelection;
};

class FilterMenuHost : public ::testing::Test, public editortest::EditorTestHost {
protected:
  void SetUp() override {
    bundle.mCommonServices = &listing;
    bundle.mGuiServices = &gui;
    bundle.mSelectionServices = &selection;
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{
             &literal, &attributeValues, &dynamic, &range, &boolean, &hasField, &all, &metaBlock, &box})
      ASSERT_TRUE(listing.actions.addAction(action));
  }

  kv::client::FilterEditorEnvironment environment() {
    kv::client::FilterEditorEnvironment e = EditorTestHost::environment();
    e.commonServices = [this]() -> kv::client::CommonServicesInterface* { return &listing; };
    e.guiServices = [this]() -> kv::client::GuiServicesInterface* { return &gui; };
    e.services = [this] { return &bundle; };
    return e;
  }

  /// A new filter of that type at `position` of `parent` (null: the root
  /// set) of the layer.
  kv::client::Filter* make(kv::client::Filter::FilterType type, kv::client::Filter::FilterId parent = {},
                           int position = -1) {
    const kv::client::Filter::FilterId id = layer->createFilter(type, parent, position, {}, false);
    return root()->editFilter(id);
  }
  int steps() const { return listing.actions.getUndoStack().count(); }

  ListingCommonServices listing;
  ListedDictionary& dictionary = listing.listed;
  HostGuiServices gui;
  HostSelection selection;
  kv::client::CreateLiteralFilterAction literal{&listing.actions, QString()};
  kv::client::CreateAttributeValuesFilterAction attributeValues{&listing.actions, QString()};
  kv::client::CreateDynamicAttributeValuesFilterAction dynamic{&listing.actions};
  kv::client::CreateRangeFilterAction range{&listing.actions};
  kv::client::CreateBooleanFilterAction boolean{&listing.actions};
  kv::client::CreateHasFieldFilterAction hasField{&listing.actions};
  kv::client::CreateAllPartInstancesFilterAction all{&listing.actions};
  kv::client::CreateMetaBlockFilterAction metaBlock{&listing.actions};
  kv::client::CreateBoxFilterAction box{&bundle, &listing.actions};
};

} // namespace filtermenutest
