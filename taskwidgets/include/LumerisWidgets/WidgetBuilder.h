#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>
#include <LumerisWidgets/PopupToolContainer.h>

#include <QObject>
#include <QPointer>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

class QPushButton;
class QWidget;

namespace kv::client {

class BucketTool;
class ColorBucketWidget;
class ColorTool;
class ContentContainerInterface;
class CutPlaneItem;
class CutPlaneTool;
class ExportBucketWidget;
class LayerWidget;
class LegendTool;
class VisibilityTool;
struct ServicesInterface;

/// Where the review plug-in gets its shared tool panels and recycles its
/// item widgets. One builder exists per running plug-in: its main widget
/// creates it with the services bundle and deletes it when it goes; other
/// users reach it through GetWidgetBuilder(), which answers null once that
/// builder is destroyed.
///
/// The builder owns the shared tools, the quick-editor pop-up (a child of
/// the main widget's window) and every idle widget of its pools; callers
/// never delete what the getters return, and a widget taken from a pool is
/// the caller's until given back (once per take). Pools:
/// - attribute buttons, last given back first taken, without bound;
/// - a registry of widget factories by the run-time type name of the
///   widget class, with idle widgets kept per parent (at most 500 each; a
///   request from another parent takes only from a pool of more than 50).
///   A parent destroyed with idle widgets takes them along and its pools
///   go. Unknown types are logged CRITICAL; a widget given back under one
///   is deleted.
/// - typed pools of layer, export-bucket and colour-bucket rows, ten of
///   each built with the builder, growing on demand.
/// Services and main widget are not owned. GUI thread only.
class LUMERISWIDGETS_EXPORT WidgetBuilder : public QObject {
  Q_OBJECT
public:
  /// Makes a new widget without parent for the factory's user data.
  using tWidgetFactory = QWidget* (*)(ServicesInterface* services, void* userData);

  struct FactoryMapEntry {
    tWidgetFactory mFactory = nullptr;
    /// Handed back to the factory; not owned.
    void* mUserData = nullptr;
    /// Idle widgets by the parent they had when given back (null is a key);
    /// an entry exists only while its vector is not empty.
    std::map<QObject*, std::vector<QWidget*>> mPools;
  };

  /// Idle widgets a factory pool keeps for one parent.
  static constexpr std::size_t cMaxPooledPerParent = 500;
  /// A pool must hold more than this many idle widgets to serve a request
  /// from another parent.
  static constexpr std::size_t cMinPooledToShare = 50;
  /// Rows and buttons of each kind built with the builder.
  static constexpr int cInitialPoolSize = 10;

  WidgetBuilder(ServicesInterface* services, QWidget* mainWidget);
  ~WidgetBuilder() override;
  WidgetBuilder(const WidgetBuilder&) = delete;
  WidgetBuilder& operator=(const WidgetBuilder&) = delete;

  /// The builder most recently constructed and not yet destroyed, or null.
  static WidgetBuilder* GetWidgetBuilder();

  /// The "Filtering" panel ("visibility"), built with the builder.
  VisibilityTool* getVisibilityTool() const { return mVisibilityTool; }
  /// The export ("export"), colour ("color") and cut-plane ("cutplane")
  /// tools, built with the builder. The cut-plane tool's items come from
  /// the factory registry: the host registers CutPlaneItem.
  BucketTool* getExportTool() const { return mExportTool; }
  ColorTool* getColorTool() const { return mColorTool; }
  CutPlaneTool* getCutPlaneTool() const { return mCutPlaneTool; }
  LegendTool* getLegendTool() const { return mLegendTool; }
  PopupToolContainer* getPopupToolContainer() const { return mPopup.data(); }

  /// A hidden, checkable button of class "tagButton", without parent.
  QPushButton* getAttributeButton();
  /// Hides the button and takes it back from its parent: an idle button is
  /// the builder's alone, so its former parent cannot delete it.
  void giveBackAttributeButton(QPushButton* button);

  /// Idle or new bucket rows, hidden and unbound, bound to the container;
  /// the caller's until given back.
  ColorBucketWidget* getColorBucketWidget(ContentContainerInterface* container);
  ExportBucketWidget* getExportBucketWidget(ContentContainerInterface* container);
  /// Take unbound rows back: hidden, without parent, idle.
  void giveBackColorBucketWidget(ColorBucketWidget* widget);
  void giveBackExportBucketWidget(ExportBucketWidget* widget);
  /// An idle or new layer row, hidden and unbound, bound to the container;
  /// the caller's until given back.
  LayerWidget* getLayerWidget(ContentContainerInterface* container);
  /// Takes an unbound row back: hidden, without parent, idle.
  void giveBackLayerWidget(LayerWidget* widget);

  /// Registers T's static WidgetFactory with the user data; false, the
  /// first registration kept, when T is registered already. T derives from
  /// QWidget and has `static QWidget* WidgetFactory(ServicesInterface*,
  /// void*)` and `void onWidgetReturnedToBuilder()`, which puts an instance
  /// back into a neutral state before it waits in a pool.
  template <class T> bool registerWidgetFactory(void* userData) {
    return registerFactory(typeid(T).name(), &T::WidgetFactory, userData);
  }
  /// An idle or new T, hidden, with `parent` as its parent; null (logged)
  /// when T is not registered.
  template <class T> T* getWidget(QWidget* parent) {
    return static_cast<T*>(getWidget(typeid(T).name(), parent));
  }
  /// Neutralises the widget and keeps it idle under its current parent.
  template <class T> void giveBackWidget(T* widget) {
    if (!widget) return;
    widget->onWidgetReturnedToBuilder();
    giveBackWidget(typeid(T).name(), widget);
  }

protected slots:
  /// Forgets the pools keyed by the object; its widgets go with it.
  void onParentWidgetAboutToBeDestroyed(QObject* parent);

private:
  QPushButton* createAttributeButton();

  bool registerFactory(const std::string& typeName, tWidgetFactory factory, void* userData);
  QWidget* getWidget(const std::string& typeName, QWidget* parent);
  void giveBackWidget(const std::string& typeName, QWidget* widget);
  /// Takes the last widget of the pool; an emptied pool goes, with its
  /// parent's watch.
  QWidget* extractWidgetFromFactoryPool(FactoryMapEntry& entry,
                                        std::map<QObject*, std::vector<QWidget*>>::iterator pool);
  void watchParent(QObject* parent);
  void unwatchParent(QObject* parent);

  ServicesInterface* mServices;
  /// A child of the main widget's window, which may be destroyed first.
  QPointer<PopupToolContainer> mPopup;
  LegendTool* mLegendTool = nullptr;
  std::vector<QPushButton*> mAttributeButtons;
  std::vector<LayerWidget*> mLayerWidgets;
  VisibilityTool* mVisibilityTool = nullptr;
  std::vector<ColorBucketWidget*> mColorBucketWidgets;
  std::vector<ExportBucketWidget*> mExportBucketWidgets;
  BucketTool* mExportTool = nullptr;
  ColorTool* mColorTool = nullptr;
  CutPlaneTool* mCutPlaneTool = nullptr;
  std::map<std::string, FactoryMapEntry> mFactories;
  /// How many pools, over all entries, are keyed by each watched parent.
  std::map<QObject*, int> mWatchedParents;

  static WidgetBuilder* msInstance;
};

} // namespace kv::client
