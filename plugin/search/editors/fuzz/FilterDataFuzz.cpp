// Filter data comes from stored task documents and other users'
// synchronisation and is read by position: whatever it holds, the readers
// must not read past an end, and the editors over them must not crash,
// must show one item per readable record and must keep the data cancel
// restores. The input's keys choose the reader: "range" (the range
// filter's data) and "box" (the box filter's data), each with "ops", one
// letter per user action.
#include "BoxEditorTestScene.h"
#include "BoxFilterEditorForm.h"
#include "EditorTestHost.h"
#include "FuzzInput.h"
#include "RangeFilterData.h"

#include <LumerisPlugin/BoxFilterData.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/RangeEditorWidget.h>
#include <LumerisPlugin/RangeItemWidget.h>

#include <qz3DManipulation/qzGizmoNode.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using kv::client::Filter;
using kv::client::RangeFilterData;

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The objects every input reuses, as the plug-in reuses its one editor.
struct World {
  World() {
    ranges.setClock([] { return std::int64_t(1700000000123); });
    // A build in metres at the edge of the float range: the box a new
    // filter gets must not overflow.
    scene.unit = ofUnit::U_Meter;
    scene.buildBox.Center = Wm4::Vector3<float>(FLT_MAX * 0.95f, -FLT_MAX * 0.95f, 0.0f);
    scene.buildBox.Extent[0] = scene.buildBox.Extent[1] = scene.buildBox.Extent[2] = FLT_MAX;
    box.initializeUnits();
  }
  editortest::EditorTestHost host;
  kv::client::RangeEditorWidget ranges{host.environment(), &host.mainWidget};
  editortest::BoxEditorTestScene scene;
  kv::client::BoxFilterEditorWidget box{host.environment(), scene.environment(), &host.mainWidget, Qt::SubWindow};
};

/// Every readable record points at a list of the stored ones, in order.
void CheckRead(const RangeFilterData& read) {
  int previous = -1;
  for (const RangeFilterData::Range& range : read.getRanges()) {
    Check(range.position > previous && range.position < read.getStoredRanges().size());
    Check(read.getStoredRanges().at(range.position).type() == QVariant::List);
    previous = range.position;
  }
  if (!read.isValid()) Check(read.getRanges().empty());
}

/// One shown item per readable record of the filter's data.
void CheckItems(const World& world, const Filter* filter) {
  const RangeFilterData read = RangeFilterData::Read(filter->getFilterData());
  CheckRead(read);
  std::size_t shown = 0;
  for (const kv::client::RangeItemWidget* item : world.ranges.getRangeItems()) shown += item->isHidden() ? 0 : 1;
  Check(shown == read.getRanges().size());
}

void RunRange(World& world, const QVariant& data, const QString& ops) {
  CheckRead(RangeFilterData::Read(data));
  Filter* filter = world.host.add({Filter::RangeFilter});
  Check(filter != nullptr);
  const Filter::FilterId id = filter->getFilterId();
  Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
  descriptor.setFilterData(data, "b1");
  filter->applyFilterDescriptorExceptId(descriptor);

  kv::client::RangeEditorWidget& editor = world.ranges;
  editor.setEditedFilter(world.host.assetSession(), world.host.task->getContainerId(),
                         world.host.layer->getContentId(), id, world.host.root()->getFilterId());
  editor.showLinkedTo(&world.host.mainWidget);
  const QVariant saved = editor.getSavedFilterData();
  CheckItems(world, filter);
  // Cancel closes the editor: the user acts no more.
  for (int at = 0; at < ops.size() && editor.isVisible(); ++at) {
    const auto& items = editor.getRangeItems();
    kv::client::RangeItemWidget* first = items.empty() || items.front()->isHidden() ? nullptr : items.front();
    switch (ops.at(at).toLatin1()) {
    case 'a': editor.on_addButton_clicked(); break;
    case 'e': if (first) first->on_mainButton_clicked(); break;
    case 't': if (first) first->toggleIsDateTime(); break;
    case 'n':
      if (first) first->on_lowerBoundNumeric_editingFinished();
      break;
    case 'd':
      if (first) first->on_upperBoundDate_editingFinished();
      break;
    case 'r': if (first) first->removeRangeItem(); break;
    case 'i': editor.onRangeItemDataChanged(qzUInt32(at), RangeFilterData::MakeRange(at, -at, false)); break;
    case 'x': editor.on_cancelButton_clicked(); break;
    default: break;
    }
    CheckItems(world, filter);
    Check(editor.getSavedFilterData() == saved);
  }
  editor.on_cancelButton_clicked();
  Check(world.host.root()->getFilter(id)->getFilterData() == saved);
  Check(world.host.layer->removeFilter(id));
  Check(!editor.isVisible());
}

/// The box shown is made of finite numbers and written as eight values.
void CheckBox(const kv::client::BoxFilterEditorWidget& editor) {
  const QVariantList written = editor.getBoxFilterData();
  Check(written.size() == kv::client::BoxFilterData::cSize);
  for (int i = 0; i < 6; ++i) Check(std::isfinite(written[i].toDouble()));
  const qz::qzGenericTransformation<float>& cube = editor.getCube()->getLocalTransform();
  for (int axis = 0; axis < 3; ++axis)
    Check(std::isfinite(cube.GetTranslate()[axis]) && std::isfinite(cube.GetScale()[axis]));
}

void RunBox(World& world, const QVariant& data, const QString& ops) {
  Wm4::Vector3<float> minimum, maximum;
  if (kv::client::BoxFilterData::ReadCorners(data.toList(), minimum, maximum))
    for (int axis = 0; axis < 3; ++axis) Check(std::isfinite(minimum[axis]) && std::isfinite(maximum[axis]));
  Filter* filter = world.host.add({Filter::BoxFilter});
  Check(filter != nullptr);
  const Filter::FilterId id = filter->getFilterId();
  Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
  descriptor.setFilterData(data, "b1");
  filter->applyFilterDescriptorExceptId(descriptor);

  kv::client::BoxFilterEditorWidget& editor = world.box;
  editor.setEditedFilter(world.host.assetSession(), world.host.task->getContainerId(),
                         world.host.layer->getContentId(), id, world.host.root()->getFilterId());
  editor.showLinkedTo(&world.host.mainWidget);
  const QVariant saved = editor.getSavedFilterData();
  CheckBox(editor);
  for (int at = 0; at < ops.size() && editor.isVisible(); ++at) {
    switch (ops.at(at).toLatin1()) {
    case 'p': editor.setBoxFromData(data.toList()); break;
    case 'g': {
      // A drag to the stored numbers, as far as a drag reaches: finite
      // single-precision values.
      const QVariantList values = data.toList();
      qz::qzGenericTransformation<float>& cube = editor.getCube()->editLocalTransform(true);
      const auto value = [&values, at](int i) {
        const double number = values.isEmpty() ? at : values.at(i % values.size()).toDouble();
        return std::isnan(number) ? 0.0f : kv::client::BoxFilterData::Narrowed(number);
      };
      cube.SetTranslate(Wm4::Vector3<float>(value(0), value(1), value(2)));
      cube.SetScale(Wm4::Vector3<float>(std::fabs(value(3)), std::fabs(value(4)), std::fabs(value(5))));
      editor.onManipulatorMotion(editor.getGizmo());
      break;
    }
    case 's': editor.getForm().strictCheckBox->toggle(); break;
    case 'c': editor.getForm().sizeButton->click(); break;
    case 'v': editor.getForm().validButton->click(); break;
    case 'x': editor.on_cancelButton_clicked(); break;
    default: break;
    }
    CheckBox(editor);
    Check(editor.getSavedFilterData() == saved);
  }
  editor.on_cancelButton_clicked();
  Check(world.host.root()->getFilter(id)->getFilterData() == saved);
  Check(world.host.layer->removeFilter(id));
  Check(!editor.isVisible());
}

/// The readers by the key of the input that holds their data.
struct Reader {
  const char* key;
  void (*run)(World& world, const QVariant& data, const QString& ops);
};
const Reader cReaders[] = {
    {"range", RunRange},
    {"box", RunBox},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static char name[] = "LumerisFilterEditorsFuzzFilterData";
  QVariantMap input;
  if (!editorfuzz::ReadInput(data, size, name, input)) return 0;
  // Made after the application, kept as it is.
  static World* world = new World();
  const QString ops = input.value(QStringLiteral("ops")).toString().left(48);
  for (const Reader& reader : cReaders) {
    const QString key = QString::fromLatin1(reader.key);
    if (input.contains(key)) reader.run(*world, input.value(key), ops);
  }
  return 0;
}
