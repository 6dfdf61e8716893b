#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/VisibilityContextImplementation.h>

#include <string>

namespace kv::kvimpl {

namespace filtermgrprivate {
class TaskVisibilityContext;
}

/// The database side of a visibility context: a server-side object that
/// combines the context's solvers and configuration context into what the
/// view shows. Only completion comes back; the visible ids stay on the
/// server, where the solvers working under the context read them.
///
/// Owned by its context; registered with the filter manager (which must
/// exist) from construction to destruction. GUI thread only.
class KEVRANEDBADAPTER_EXPORT VisibilityContextImplementationKevrane
    : public kv::client::VisibilityContextImplementation,
      public FilterManager::ReferencedObjectInterface {
public:
  explicit VisibilityContextImplementationKevrane(
      kv::client::ImplementableObject<kv::client::VisibilityContextImplementation>* owner);
  ~VisibilityContextImplementationKevrane() override;
  VisibilityContextImplementationKevrane(const VisibilityContextImplementationKevrane&) = delete;

  std::string getImplementationDebugString() const override;
  /// The adapter implementations of the context's solvers and of its
  /// configuration context.
  void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const override;

protected:
  void onStartImpl() override;
  void onCancelImpl() override;

private:
  friend class filtermgrprivate::TaskVisibilityContext;
  /// Reports the running request done.
  void onVisibilityDone() { notifyImplementationDone(); }
};

} // namespace kv::kvimpl
