#pragma once

namespace kv::client {

/// The budgets of the dynamic low-definition model, lowest first; the
/// setting "Resources/DynamicModelProfile" chooses one.
enum DynamicModelProfile : int {
  DMP_Disabled = 0, ///< always a budget of 0
  DMP_Standard = 1,
  DMP_High = 2,
};

} // namespace kv::client
