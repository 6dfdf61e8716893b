#pragma once

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzTypeName.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace qz {

/// The registry of one driver family (T is the family's driver base): the
/// drivers in the order they are consulted. It does not own them; the
/// library that created a driver unregisters and deletes it.
///
/// A driver is chosen by asking every driver in order: the first that
/// answers 2 (preferred), else the first that answers 1, else none. A driver
/// put in front is asked first and wins ties. The list changes only while
/// libraries initialise and terminate; look-ups may then run on any thread.
template <class T> class qzTemplateManager {
public:
  using tDriver = T;
  using tLoadRequest = typename T::tLoadRequest;
  using tSaveRequest = typename T::tSaveRequest;
  using tDrivers = std::vector<T*>;

  /// At the end with append, else at the front; a driver already listed is
  /// left where it is (a DEBUG "driver" line says so).
  void registerDriver(T* driver, bool append) {
    if (!driver) return;
    if (std::find(mDrivers.begin(), mDrivers.end(), driver) != mDrivers.end()) {
      qzLogObject(DEBUG, "driver", qzLog::editPtr())
          << "Weird error, driver " << qzRuntimeTypeName(typeid(T)) << " is already registered";
      return;
    }
    if (append) mDrivers.push_back(driver);
    else mDrivers.insert(mDrivers.begin(), driver);
  }

  void unregisterDriver(T* driver) {
    if (!driver) return;
    const auto at = std::find(mDrivers.begin(), mDrivers.end(), driver);
    if (at == mDrivers.end()) {
      qzLogObject(DEBUG, "driver", qzLog::editPtr())
          << "Weird error, driver " << qzRuntimeTypeName(typeid(T)) << " has already been unregistered";
      return;
    }
    mDrivers.erase(at);
  }

  T* getFirstLoadDriver(const tLoadRequest& request, const qzVariant::qzVariantMapImpl& options) const {
    return choose([&](const T& driver) { return int(driver.canLoad(request, options)); });
  }
  T* getFirstSaveDriver(const tSaveRequest& request, const qzVariant::qzVariantMapImpl& options) const {
    return choose([&](const T& driver) { return int(driver.canSave(request, options)); });
  }

  /// Appends (after emptying drivers when clear is set) every driver whose
  /// answer with an empty option map is not 0, in registry order.
  void getLoadDrivers(const tLoadRequest& request, tDrivers& drivers, bool clear) const {
    collect(drivers, clear, [&](const T& driver, const qzVariant::qzVariantMapImpl& none) {
      return int(driver.canLoad(request, none));
    });
  }
  void getSaveDrivers(const tSaveRequest& request, tDrivers& drivers, bool clear) const {
    collect(drivers, clear, [&](const T& driver, const qzVariant::qzVariantMapImpl& none) {
      return int(driver.canSave(request, none));
    });
  }

  const tDrivers& getAllDrivers() const { return mDrivers; }

protected:
  qzTemplateManager() = default;
  ~qzTemplateManager() = default;

private:
  // Every driver is asked, also after a preferred one has answered.
  template <class Ask> T* choose(Ask&& ask) const {
    T* preferred = nullptr;
    T* able = nullptr;
    for (T* driver : mDrivers) {
      const int answer = ask(*driver);
      if (answer == 2 && !preferred) preferred = driver;
      else if (answer == 1 && !able) able = driver;
    }
    return preferred ? preferred : able;
  }

  template <class Ask> void collect(tDrivers& drivers, bool clear, Ask&& ask) const {
    if (clear) drivers.clear();
    for (T* driver : mDrivers) {
      const qzVariant::qzVariantMapImpl none;
      if (ask(*driver, none) != 0) drivers.push_back(driver);
    }
  }

  tDrivers mDrivers;
};

} // namespace qz
