#include <qzMeshLib/qzIndexedHeap.h>

#include <cassert>
#include <cmath>
#include <limits>

template <typename K>
qzIndexedHeap<K>::qzIndexedHeap(std::uint32_t capacity) : mIndex(capacity, nullptr), mPool(capacity, tNode{}) {}

template <typename K> qzIndexedHeap<K>::~qzIndexedHeap() = default;

template <typename K> void qzIndexedHeap<K>::insert(std::uint32_t element, K key) {
  assert(element < mIndex.size() && !mIndex[element] && "element out of range or already in the heap");
  if constexpr (std::is_floating_point_v<K>)
    if (std::isnan(key)) key = std::numeric_limits<K>::infinity();
  tNode** slot = &mRoot;
  tNode* parent = nullptr;
  while (tNode* node = *slot) {
    std::swap(node->left, node->right);
    if (key < node->key) {
      std::swap(node->element, element);
      std::swap(node->key, key);
      mIndex[node->element] = node;
    }
    parent = node;
    slot = &node->left;
  }
  tNode* node = &mPool[mCount];
  *node = tNode{element, key, nullptr, nullptr, parent};
  *slot = node;
  mIndex[element] = node;
  ++mCount;
}

template <typename K> void qzIndexedHeap<K>::remove(std::uint32_t element) {
  tNode* node = mIndex[element];
  if (!node) return;
  removeNode(node);
  mIndex[element] = nullptr;
  --mCount;
}

template <typename K>
void qzIndexedHeap<K>::update(std::uint32_t element, K key)
  requires std::is_same_v<K, float>
{
  remove(element);
  insert(element, key);
}

template <typename K> void qzIndexedHeap<K>::removeNode(tNode* node) {
  while (node->left || node->right) {
    tNode* child = !node->right                     ? node->left
                   : !node->left                    ? node->right
                   : node->right->key > node->left->key ? node->left
                                                    : node->right;
    node->element = child->element;
    node->key = child->key;
    mIndex[node->element] = node;
    node = child;
  }
  if (tNode* parent = node->parent)
    (parent->left == node ? parent->left : parent->right) = nullptr;
  else
    mRoot = nullptr;
  node->parent = nullptr;
  // Keep the nodes in use at the front of the pool. The root is the first
  // pool node and so never moves.
  tNode* last = &mPool[mCount - 1];
  if (node == last) return;
  *node = *last;
  if (node->left) node->left->parent = node;
  if (node->right) node->right->parent = node;
  if (tNode* parent = node->parent) (parent->left == last ? parent->left : parent->right) = node;
  mIndex[node->element] = node;
}

template class qzIndexedHeap<float>;
template class qzIndexedHeap<unsigned int>;
