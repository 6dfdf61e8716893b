#pragma once

#include <fbxsdk/FbxCriteria.h>
#include <fbxsdk/FbxDataType.h>
#include <fbxsdk/FbxString.h>
#include <fbxsdk/fbxsdkExport.h>

class FbxObject;
struct FbxPropertyRecord;

/// A handle on one property of an SDK object: a name, a data type, a value
/// and the objects connected to it as sources. Every object has a root
/// property (FbxObject::RootProperty) whose descendants are all its other
/// properties, in the order they were created; connections made on the root
/// property are the object's own connections.
///
/// The handle is a small value that stays valid as long as its object does;
/// a default-constructed handle is invalid, and every operation on an invalid
/// handle does nothing and answers false, 0, null or a default value. Used by
/// the thread that owns the object's manager.
class FBXSDK_EXPORT FbxProperty {
public:
  enum EFlags { eNone = 0, eAnimatable = 1, eUserDefined = 2 };

  FbxProperty() = default;

  /// Adds a property named `name` to `object`. With `checkForDuplicate`, an
  /// existing property of that name is returned when its data type has the
  /// same value type, and an invalid handle when it has another; without it a
  /// second property of the same name is made (name lookups then find the
  /// first). Properties made here carry the eUserDefined flag.
  static FbxProperty Create(FbxObject* object, const FbxDataType& type, const char* name, const char* label = "",
                            bool checkForDuplicate = true);

  bool IsValid() const { return mRecord != nullptr; }
  bool IsRoot() const;
  FbxString GetName() const;
  /// Valid as long as the property lives; "" for an invalid handle.
  const char* GetNameAsCStr() const;
  const char* GetLabel() const;
  FbxDataType GetPropertyDataType() const;
  FbxObject* GetFbxObject() const { return mOwner; }
  bool GetFlag(EFlags flag) const;
  void ModifyFlag(EFlags flag, bool value);

  /// The value converted to T: numbers convert among themselves (and from
  /// bool and enum), vectors only to vectors of the same size, strings only to
  /// strings. A value that does not convert, or no value, gives T{}.
  template <class T> T Get() const {
    T value{};
    GetValue(&value, FbxTypeOf<T>::value);
    return value;
  }
  /// Stores the value converted to the property's own type; false when it
  /// does not convert (the value is then unchanged).
  template <class T> bool Set(const T& value) { return SetValue(&value, FbxTypeOf<T>::value); }
  bool Set(const char* text) { return Set(FbxString(text)); }

  /// The untyped forms behind Get and Set: `out` and `in` point at a value of
  /// the C++ type that `type` names (FbxTypeOf).
  bool GetValue(void* out, EFbxType type) const;
  bool SetValue(const void* in, EFbxType type);

  /// Walks the descendants of the root property in creation order; an
  /// invalid handle after the last one.
  FbxProperty GetFirstDescendent() const;
  FbxProperty GetNextDescendent(const FbxProperty& current) const;

  /// Connects `object` to this property as a source (once; a second connect
  /// of the same object answers true and changes nothing). Sources keep the
  /// order in which they were connected.
  bool ConnectSrcObject(FbxObject* object);
  bool DisconnectSrcObject(FbxObject* object);
  int GetSrcObjectCount() const;
  int GetSrcObjectCount(const FbxCriteria& criteria) const;
  /// The index-th source (among those matching `criteria`); null when there
  /// is none.
  FbxObject* GetSrcObject(int index = 0) const;
  FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const;

  bool operator==(const FbxProperty& other) const { return mRecord == other.mRecord; }
  bool operator!=(const FbxProperty& other) const { return mRecord != other.mRecord; }

protected:
  FbxProperty(FbxObject* owner, FbxPropertyRecord* record) : mOwner(owner), mRecord(record) {}

private:
  friend class FbxObject;

  FbxObject* mOwner = nullptr;
  FbxPropertyRecord* mRecord = nullptr;
};

/// A property handle with a fixed value type, as objects declare their own
/// properties (`FbxNode::Show`, `FbxSurfacePhong::Diffuse`).
template <class T> class FbxPropertyT : public FbxProperty {
public:
  FbxPropertyT() = default;
  FbxPropertyT(const FbxProperty& property) : FbxProperty(property) {}

  T Get() const { return FbxProperty::Get<T>(); }
  bool Set(const T& value) { return FbxProperty::Set<T>(value); }
};
