/*
 * Pins the Qt meta-objects of four service interfaces against literal tables. A helper turns the
 * methods that a class adds to its meta-object into strings, and a single test compares them, in
 * declaration order, with the expected list. The test also checks the class name, the direct base
 * and the absence of own properties. Renaming, reordering or adding a signal therefore fails here
 * until the table is changed with it.
 */
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/SelectionServicesInterface.h>

#include <gtest/gtest.h>

#include <QMetaMethod>

#include <string>
#include <vector>

namespace {

/// The methods a class adds to its meta-object, as "kind signature".
std::vector<std::string> OwnMethods(const QMetaObject& meta) {
  std::vector<std::string> methods;
  // Starting at methodOffset leaves out what QObject contributes, such as destroyed and
  // deleteLater; methodCount does include the inherited methods.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    // Slots and invokable methods come out as "other", which no table contains, so adding one to
    // an interface fails the comparison.
    const char* kind = method.methodType() == QMetaMethod::Signal ? "signal " : "other ";
    methods.push_back(kind + method.methodSignature().toStdString());
  }
  return methods;
}

} // namespace

// Plug-ins and scripts connect to these signals by their normalised text, so
// the text, the order and the absence of anything else are the contract.
TEST(ServiceInterfaces, MetaObjectsListTheirSignalsInOrder) {
  struct Case {
    const QMetaObject& meta;
    const char* className;
    std::vector<std::string> methods;
  } cases[] = {
      {kv::client::ContextInterface::staticMetaObject,
       "kv::client::ContextInterface",
       {"signal activeTaskChanged(kv::asset::tContainerId)",
        "signal activeVisibilityChanged(kv::asset::tContentId)",
        "signal activeObjectGroupChanged(kv::asset::tContentId)",
        "signal activeColorsModelChanged(kv::asset::tContentId)",
        "signal activeExportsModelChanged(kv::asset::tContentId)",
        "signal activeCutPlanesIdChanged(kv::asset::tContentId)",
        "signal editingCutPlaneIdChanged(kv::asset::tContentId)",
        "signal activeAnnotationIdChanged(kv::asset::tContentId)",
        "signal activeVisualContextChanged()",
        "signal activeCameraIdChanged(kv::asset::tContentId)",
        "signal allowDrawingEditChanged(bool)",
        "signal activeApplicableConfIdChanged(kv::asset::tContentId)",
        "signal activeLegendIdChanged(kv::asset::tContentId)"}},
      {kv::client::GuiServicesInterface::staticMetaObject,
       "kv::client::GuiServicesInterface",
       {"signal annotationMoved(QVector3D,QVector3D,qzUInt32,int)", "signal displayUpdated()"}},
      {kv::client::SelectionServicesInterface::staticMetaObject,
       "kv::client::SelectionServicesInterface",
       {"signal selectionSyncDone(void*)"}},
      {kv::client::CommonServicesInterface::staticMetaObject,
       "kv::client::CommonServicesInterface",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    EXPECT_STREQ(c.meta.className(), c.className);
    // OwnMethods sees one class level only. Signals declared in a class between the interface and
    // QObject would be missed, so the base has to be QObject itself.
    EXPECT_EQ(c.meta.superClass(), &QObject::staticMetaObject);
    EXPECT_EQ(OwnMethods(c.meta), c.methods);
    // Nothing but signals: the operations are plain virtual functions.
    EXPECT_EQ(c.meta.propertyCount(), c.meta.propertyOffset());
  }
}
