#pragma once

// Stored trees (documents, clipboard payloads) cut short at every point of
// their walk, for the tests that feed readers every cut of an input.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace tasktest {

namespace impl {

// What a cut may keep of a value: the value itself counts one, a string one
// more per step of its length (at most kStringSteps), a map or a list what
// its members count.
constexpr int kStringSteps = 8;

inline int CutCost(const QVariant& value) {
  switch (value.userType()) {
  case QMetaType::QVariantMap: {
    int cost = 1;
    const QVariantMap map = value.toMap();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) cost += CutCost(entry.value());
    return cost;
  }
  case QMetaType::QVariantList: {
    int cost = 1;
    for (const QVariant& element : value.toList()) cost += CutCost(element);
    return cost;
  }
  case QMetaType::QString:
    return 1 + std::min(kStringSteps, static_cast<int>(value.toString().size()));
  default:
    return 1;
  }
}

// The part of `value` that `budget` reaches, walking it in order; false
// when the budget ends before the value itself.
inline bool CutValue(const QVariant& value, int& budget, QVariant& out) {
  if (budget <= 0) return false;
  --budget;
  switch (value.userType()) {
  case QMetaType::QVariantMap: {
    QVariantMap kept;
    const QVariantMap map = value.toMap();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
      QVariant member;
      if (!CutValue(entry.value(), budget, member)) break;
      kept.insert(entry.key(), member);
    }
    out = kept;
    return true;
  }
  case QMetaType::QVariantList: {
    QVariantList kept;
    for (const QVariant& element : value.toList()) {
      QVariant member;
      if (!CutValue(element, budget, member)) break;
      kept.append(member);
    }
    out = kept;
    return true;
  }
  case QMetaType::QString: {
    const QString text = value.toString();
    const int steps = std::min(kStringSteps, static_cast<int>(text.size()));
    const int taken = std::min(budget, steps);
    budget -= taken;
    out = steps == 0 ? text : text.left(static_cast<int>(text.size()) * taken / steps);
    return true;
  }
  default:
    out = value;
    return true;
  }
}

} // namespace impl

/// A stored tree cut short at every point of its walk: keys of maps and
/// elements of lists dropped from the end, the last one kept cut in turn,
/// strings shortened. Unlike the prefixes of its JSON text, of which only
/// the few that end a value parse, every cut is a tree that reaches the
/// reader. In order, from the empty tree to the whole one.
inline std::vector<QVariant> StructuralCuts(const QVariant& whole) {
  std::vector<QVariant> cuts;
  const int total = impl::CutCost(whole);
  cuts.reserve(static_cast<std::size_t>(total));
  for (int kept = 1; kept <= total; ++kept) {
    int budget = kept;
    QVariant cut;
    impl::CutValue(whole, budget, cut);
    cuts.push_back(cut);
  }
  return cuts;
}

/// The cuts of the tree, then those of each member of each map and list
/// plugged into the tree left whole around it: a reader that needs the
/// members after a cut one (the cuts of the whole tree lose them first, in
/// key order) meets every cut of every part.
inline std::vector<QVariant> NestedCuts(const QVariant& whole) {
  std::vector<QVariant> cuts = StructuralCuts(whole);
  if (whole.userType() == QMetaType::QVariantMap) {
    const QVariantMap map = whole.toMap();
    for (auto member = map.cbegin(); member != map.cend(); ++member) {
      for (QVariant& cut : NestedCuts(member.value())) {
        QVariantMap changed = map;
        changed.insert(member.key(), std::move(cut));
        cuts.push_back(std::move(changed));
      }
    }
  } else if (whole.userType() == QMetaType::QVariantList) {
    const QVariantList list = whole.toList();
    for (int i = 0; i < list.size(); ++i) {
      for (QVariant& cut : NestedCuts(list[i])) {
        QVariantList changed = list;
        changed[i] = std::move(cut);
        cuts.push_back(std::move(changed));
      }
    }
  }
  return cuts;
}

} // namespace tasktest
