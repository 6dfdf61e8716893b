#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/ConfContextImplementation.h>
#include <TaskCore/IdVectors.h>

#include <string>

namespace kv::kvimpl {

namespace filtermgrprivate {
class TaskConfContext;
}

/// The database side of a configuration context: a server-side object that
/// receives the context's active configurations and answers the geometry
/// instances they select. Owned by its context; registered with the filter
/// manager from construction to destruction. GUI thread only.
class KEVRANEDBADAPTER_EXPORT ConfContextImplementationKevrane : public kv::client::ConfContextImplementation,
                                                                 public FilterManager::ReferencedObjectInterface {
public:
  explicit ConfContextImplementationKevrane(
      kv::client::ImplementableObject<kv::client::ConfContextImplementation>* owner);
  /// Copies the server id and the result; does not register.
  ConfContextImplementationKevrane(const ConfContextImplementationKevrane& other);
  ~ConfContextImplementationKevrane() override;

  std::string getImplementationDebugString() const override;
  void getAndClearResult(kv::tGIIDVector& geometryInstances, QString& error) override;
  void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const override;

protected:
  void onStartImpl() override;
  void onCancelImpl() override;
  /// Takes the ids and the error over (the caller gets the previous ones)
  /// and reports the request done.
  void setConfCtxResult(kv::tGIIDVector& result, std::string& error);

private:
  friend class filtermgrprivate::TaskConfContext;

  kv::tGIIDVector mResult;
  std::string mErrorMessage;
};

} // namespace kv::kvimpl
