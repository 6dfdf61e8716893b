#pragma once

#include <qzSceneGraph/qzObject.h>

namespace qz {

/// The abstract base of the render states attached to spatials. Its
/// persistence is that of qzObject; the state classes add the rest.
class QZSCENEGRAPH_EXPORT qzGlobalState : public qzObject {
public:
  enum StateType : std::int32_t {
    ALPHA = 0,
    CULL = 1,
    MATERIAL = 2,
    POLYGONOFFSET = 3,
    STENCIL = 4,
    WIREFRAME = 5,
    ZBUFFER = 6,
    TEXTURE = 7
  };

  static const qzRtti TYPE;
  const qzRtti& GetType() const override;
  virtual StateType GetStateType() const = 0;

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzGlobalState() = default;
};

} // namespace qz
