#pragma once

#include <Drawing/DrawingExport.h>

class QByteArray;

namespace kv::drawing::controller {

/// Where a sketch's pictures live: the sketch names them by resource id and
/// reads and stores the bytes through this provider, which the owner of the
/// sketch implements (a container over its resources, a read-only provider
/// over a screenshot job). No data, no state of its own; copying or moving
/// an implementation copies nothing of this base.
///
/// There is no virtual destructor: nobody deletes a provider through this
/// interface (the destructor is protected), the owner of the concrete object
/// does. Called on the thread that owns the provider.
class DRAWING_EXPORT ExternalResourcesInterface {
public:
  ExternalResourcesInterface();
  ExternalResourcesInterface(const ExternalResourcesInterface& other);
  ExternalResourcesInterface(ExternalResourcesInterface&& other) noexcept;
  ExternalResourcesInterface& operator=(const ExternalResourcesInterface& other);
  ExternalResourcesInterface& operator=(ExternalResourcesInterface&& other) noexcept;

  /// Stores the bytes under the id; false when the provider refuses (it is
  /// read-only, or it already holds other bytes under that id).
  virtual bool addResource(const QByteArray& id, const QByteArray& bytes) = 0;
  /// Fills `bytes` with what is stored under the id; false, `bytes`
  /// untouched, for an id the provider does not hold.
  virtual bool getResource(const QByteArray& id, QByteArray& bytes) const = 0;

protected:
  ~ExternalResourcesInterface();
};

} // namespace kv::drawing::controller
