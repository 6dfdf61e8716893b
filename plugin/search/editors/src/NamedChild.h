#pragma once

// The editors build their forms in code; their slots bind to the children
// by object name (connectSlotsByName), so every such child is made named.

#include <QString>
#include <QWidget>

namespace kv::client {

/// A new child of `parent` of class `T`, named `name`; owned by `parent`.
template <class T> T* NamedChild(QWidget* parent, const char* name) {
  auto* child = new T(parent);
  child->setObjectName(QString::fromLatin1(name));
  return child;
}

} // namespace kv::client
