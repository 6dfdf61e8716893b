#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Url.h>

namespace qz::elasticsearch {

/// Where an Elasticsearch server is: the URL value. A plain value.
class HTTPKIT_EXPORT ESConnectionParameters : public qz::Url {
public:
  ESConnectionParameters() : qz::Url(qz::Url::CS_LocalHttp) { setSchema("http"); }
  ESConnectionParameters(const qz::Url& url) : qz::Url(url) {}
  ESConnectionParameters(const ESConnectionParameters& other) = default;
  ESConnectionParameters& operator=(const ESConnectionParameters& other) = default;
  ~ESConnectionParameters() override;
};

} // namespace qz::elasticsearch
