#pragma once

// The plug-in's services as far as the adapter's tests ask for them: the
// fake attribute dictionary and an empty list of configurations.

#include "FakeDictionary.h"
#include "FakeServices.h"

#include <map>
#include <string>

namespace adaptertest {

class DictionaryServices : public tasktest::FakeCommonServices {
public:
  kv::client::AttributesDictionnaryInterface* getAttributesDictionnary() override { return &mDictionary; }
  const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() override { return mConfs; }

private:
  querytest::FakeDictionary mDictionary;
  std::map<std::string, kv::conf::ConfInformation> mConfs;
};

} // namespace adaptertest
