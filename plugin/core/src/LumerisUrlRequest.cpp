/*
 * Turns a link into a plain request value without touching the plug-in. Parse checks scheme and
 * host, decodes the query into a map, then picks the operation by path; a selection has its own
 * function because its type parameter decides which others count. Nothing is thrown: bad input
 * comes back as a request that carries a warning text and no operation set by this code.
 */
#include <LumerisPlugin/LumerisUrlRequest.h>

#include <qzSystem/qzVariant.h>

#include <QUrlQuery>

#include <map>

namespace kv::client {

namespace {

using tParameters = std::map<QString, QString>;

tParameters readParameters(const QUrl& url) {
  // A repeated parameter keeps its last value, as each assignment overwrites the one before. With
  // two decodings "%2525" becomes "%25" and then "%", so a literal percent sign must arrive
  // encoded twice. A plus sign stays a plus sign.
  tParameters parameters;
  // The query's own decoding, then one more: callers encode values twice.
  for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
    parameters[item.first] = QUrl::fromPercentEncoding(item.second.toUtf8());
  return parameters;
}

bool has(const tParameters& parameters, const char* key) { return parameters.count(QString::fromLatin1(key)) > 0; }

QString text(const tParameters& parameters, const char* key) {
  const auto found = parameters.find(QString::fromLatin1(key));
  // Missing and empty both satisfy isEmpty(), so callers that word the two cases differently ask
  // has() first.
  return found == parameters.end() ? QString() : found->second;
}

double number(const tParameters& parameters, const char* key) {
  if (!has(parameters, key)) return 0.0;
  // The cast drops the value to float precision: 16777217 comes back as 16777216. Two box limits
  // that differ by less than that become equal, and the box is then refused.
  return static_cast<float>(qz::qzVariant(text(parameters, key).toStdString()).toReal());
}

bool flag(const tParameters& parameters, const char* key) {
  return has(parameters, key) && qz::qzVariant(text(parameters, key).toStdString()).toBool();
}

LumerisUrlRequest refused(const char* warning) {
  LumerisUrlRequest request;
  // The operation is left as the request was constructed; only the warning is filled in.
  request.warning = QString::fromLatin1(warning);
  return request;
}

LumerisUrlRequest parseSelect(const tParameters& parameters, double unitFactor) {
  if (!has(parameters, "type")) return refused("LumerisUrlHandler /select, type parameter is missing");
  const QString type = text(parameters, "type");
  if (type.isEmpty()) return refused("LumerisUrlHandler /select, type parameter is empty");
  LumerisUrlRequest request;
  if (type == QLatin1String("metadata")) {
    const QString cql = text(parameters, "cql");
    if (cql.isEmpty()) return refused("LumerisUrlHandler /select?type=metadata, cql parameter is missing or empty");
    request.designation = LumerisUrlRequest::MetadataQuery;
    request.filterData = QVariant(cql);
  } else if (type == QLatin1String("box")) {
    const double minimum[3] = {number(parameters, "xmin"), number(parameters, "ymin"), number(parameters, "zmin")};
    const double maximum[3] = {number(parameters, "xmax"), number(parameters, "ymax"), number(parameters, "zmax")};
    // A missing limit reads as 0, so a box given without ymin and ymax compares 0 < 0 and is
    // refused. The negated test also refuses equal limits and NaN.
    for (int axis = 0; axis < 3; ++axis)
      if (!(minimum[axis] < maximum[axis])) return refused("LumerisUrlHandler /select?type=box, invalid box definition");
    request.designation = LumerisUrlRequest::Box;
    // Eight entries told apart by position alone: three minimums, three maximums, the overlap flag
    // and the unit factor. Keep the order in step with whatever reads the filter data.
    request.filterData = QVariantList{minimum[0], minimum[1], minimum[2], maximum[0], maximum[1],
                                      maximum[2], flag(parameters, "overlap"), unitFactor};
  } else {
    return refused("LumerisUrlHandler /select, type parameter is invalid");
  }
  request.operation = LumerisUrlRequest::Select;
  // Bits added to a base of 1: goto alone gives 5, ghost alone 9, both together 13.
  request.mode = 1 + (flag(parameters, "goto") ? 4 : 0) + (flag(parameters, "ghost") ? 8 : 0);
  return request;
}

} // namespace

LumerisUrlRequest LumerisUrlRequest::Parse(const QUrl& url, double unitFactor) {
  if (url.scheme() != QLatin1String("lumeris")) return refused("LumerisUrlHandler support only lumeris scheme");
  // QUrl lower-cases scheme and host when it parses, so these exact comparisons accept any letter
  // case. The path below is compared as written, so "/Search" or "/search/" ends as an invalid
  // url.
  if (url.host() != QLatin1String("localhost") && url.host() != QLatin1String("127.0.0.1"))
    return refused("LumerisUrlHandler support only localhost or 127.0.0.1");
  const tParameters parameters = readParameters(url);
  const QString path = url.path(QUrl::FullyEncoded);
  LumerisUrlRequest request;
  if (path == QLatin1String("/search")) {
    if (!has(parameters, "cql")) return refused("LumerisUrlHandler /search, cql parameter is missing");
    request.cql = text(parameters, "cql");
    if (request.cql.isEmpty()) return refused("LumerisUrlHandler /search, cql parameter is empty");
    request.operation = Search;
  } else if (path == QLatin1String("/select")) {
    return parseSelect(parameters, unitFactor);
  } else if (path == QLatin1String("/download") || path == QLatin1String("/show")) {
    const bool show = path == QLatin1String("/show");
    // A missing task reads as empty too and gets the same warning.
    request.task = text(parameters, "task").toUtf8();
    if (request.task.isEmpty())
      return refused(show ? "LumerisUrlHandler /show, task parameter is empty"
                          : "LumerisUrlHandler /download, task parameter is empty");
    request.operation = show ? Show : Download;
  } else {
    request.warning = QStringLiteral("LumerisUrlHandler invalid url ") + url.toString();
  }
  return request;
}

} // namespace kv::client
