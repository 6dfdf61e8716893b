#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The interface's name is its id, so that qt_metacast answers it by name.
Q_DECLARE_INTERFACE(kv::client::AttributesDictionnaryInterface, "kv::client::AttributesDictionnaryInterface")

namespace kv::client {

class GuiScriptCustomizer;
class KevraneDBAdapter;
class UseCaseSolver;

/// The project's dictionary of searchable metadata attributes for the open
/// build: read from the project's index information document, sorted
/// (priority, then names without case), indexed by db name and label, and
/// then completed with the build's annotation view types, which arrive
/// asynchronously and are announced by `dictionnaryInitialized()`.
///
/// GUI thread only (readers may use the attributes as soon as
/// `requestInitializeDictionnary` returns, the view types once announced).
/// The references it hands out live until the next load or clear.
class KEVRANEDBADAPTER_EXPORT AttributesDictionnary : public QObject, public AttributesDictionnaryInterface {
  Q_OBJECT
  // qobject_cast and qt_metacast answer the interface base by its name too.
  Q_INTERFACES(kv::client::AttributesDictionnaryInterface)
public:
  AttributesDictionnary();
  ~AttributesDictionnary() override;

  const AttributeInfo& getAttributeInfo(const QString& name) const override;
  const std::vector<AttributeInfo>& getDictionnary() const override { return mDictionnary; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return mAnnotationViewTypes; }
  const std::map<std::string, std::set<std::string>>& getConfiguredNestedPathWithApplicableEffectivities()
      const override {
    return mNestedPathEffectivities;
  }

  /// Starts over: reads the attributes from `adapter`'s project documents
  /// (logged CRITICAL when the index information is missing), lets
  /// `customizer` (may be null; not kept) label and flag them, and asks the
  /// build for its annotation view types.
  void requestInitializeDictionnary(const KevraneDBAdapter* adapter, GuiScriptCustomizer* customizer);
  /// Forgets the attributes and the running request; the view types stay
  /// until the next list replaces them.
  void clearDictionnary();
  bool isInitialized() const { return mInitialized; }

signals:
  void dictionnaryInitialized();

protected slots:
  void onUseCaseReady();

private:
  std::vector<AttributeInfo> mDictionnary;
  std::map<QString, const AttributeInfo*> mInfoByName;
  QMap<QString, std::uint32_t> mAnnotationViewTypes;
  std::map<std::string, std::set<std::string>> mNestedPathEffectivities;
  AttributeInfo mEmptyInfo;
  std::unique_ptr<UseCaseSolver> mUseCaseSolver;
  bool mInitialized = false;
};

} // namespace kv::client
