/*
 * Sets up the database and the files of one synthetic build, then describes them to the code under
 * test. The constructor gathers a single SQL script, creates the database from it and writes the
 * repository files. After that, handOver() packs the connection, the repository path and the text
 * of properties() into JSON, while storeSettings() points the settings at the cache directory. All
 * paths lie under one temporary directory that goes away with the object.
 */
#pragma once

// A build installed on this machine for the plug-in's start-up: the
// synthetic build database of the test run's PostgreSQL cluster (with its
// leaves, the metadata tables the engine reads and the project documents
// given) and its repository folder, plus the hand-over that names them.

#include "BuildDatabase.h"
#include "SynthBuild.h"
#include "SynthBuildFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace lumerisplugintest {

// Used by properties() and cacheFolder(), braces included. The "buildid" field of handOver() is a
// different value, the database name.
inline const char* const kInstalledBuildId = "{7b3c1d2e-4f5a-4b6c-8d7e-9f0a1b2c3d4e}";

// Cannot be copied, as it owns a temporary directory and a database; keep it alive for as long as
// anything uses the paths or the connection.
class InstalledBuild {
public:
  /// `documents`: project document name to its content.
  explicit InstalledBuild(const std::vector<std::pair<std::string, std::string>>& documents = {}) {
    // The 200 geometries match the modulo in the leaves statement below, so change both together.
    livegentest::SynthBuild synth;
    synth.geometries = 200;
    synth.sourceModels = 10;
    // Leaf i refers to geometry 1 + i % 200: instance 1 gets geometry 2 and instance 40 gets 41,
    // all within the 200 made above. The instance ids run from 1 without a gap, which the building
    // of the instance-id table demands.
    std::string sql = synth.sql() +
                      "CREATE SCHEMA IF NOT EXISTS \"Metadata\";"
                      "CREATE TABLE \"Metadata\".\"PartInstancesLeaves\" (instanceid int4, geometryinstanceid int4);"
                      "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" SELECT i, 1 + i % 200 FROM "
                      "generate_series(1, 40) AS i;"
                      "CREATE SCHEMA \"MetadataCache\"; CREATE TABLE \"MetadataCache\".\"Confs\" (n serial, json text);"
                      "CREATE TABLE \"Metadata\".elasticsearchscroll (docname text, doccontent bytea, doctype text, "
                      "param text[]);";
    // The content column is bytea, so convert_to() stores the text as its UTF-8 bytes.
    for (const auto& [name, content] : documents)
      sql += "INSERT INTO \"Metadata\".elasticsearchscroll VALUES ('" + name + "', convert_to(" + quoted(content) +
             ", 'UTF8'), 'projectdocument', ARRAY['compressionlevel=-2']);";
    mDb = std::make_unique<livegentest::BuildDatabase>(sql, "opening");
    // The folders come before the files, because an ofstream does not create missing directories.
    std::filesystem::create_directories(repository());
    std::filesystem::create_directories(cacheDirectory().toStdString());
    // EXPECT rather than ASSERT: a fatal assertion returns from the function, which a constructor
    // does not allow. A failure here is recorded and the construction goes on.
    EXPECT_TRUE(livegentest::writeLowDefinition(repository(), livegentest::synthModels(synth.sourceModels)));
    // Each file's content carries its count, such as "visiblers 500", so a test can tell from a
    // copy which one was chosen.
    for (int count : {500, 5000})
      std::ofstream(repository() + "/visiblers_" + std::to_string(count) + ".vis.compressed", std::ios::binary)
          << "visiblers " << count;
    std::ofstream(repository() + "/DynamicLowDef.bin.compressed", std::ios::binary) << "dynamic";
  }

  std::string repository() const { return mDir.filePath(QStringLiteral("repository")).toStdString(); }
  QString cacheDirectory() const { return mDir.filePath(QStringLiteral("cache")); }
  // The build's own folder, <temporary directory>/cache/netdata/<build id>; the constructor
  // creates only the "cache" level.
  std::string cacheFolder() const { return cacheDirectory().toStdString() + "/netdata/" + kInstalledBuildId; }
  const qz::pg::qzPostgreConnectionParameters& parameters() const { return mDb->parameters(); }
  qz::pg::qzPostgreConnection& connection() { return mDb->connection(); }

  /// The build properties document, with the stream version given.
  static std::string properties(const std::string& streamVersion = "6.32") {
    return std::string(R"({"buildid":")") + kInstalledBuildId +
           R"(","projectid":"p7","projectcomment":"Hangar","buildcomment":"Wing","compressionlevel":"Lzma",)"
           R"("generationdate":"2026-01-02","qzstreamversion":")" +
           streamVersion + "\"}";
  }
  /// The cache settings that the opening reads.
  void storeSettings(QSettings& settings) const {
    settings.setValue(QStringLiteral("DBCache/cacheDirectory"), cacheDirectory());
    settings.setValue(QStringLiteral("DBCache/cacheSize"), 1000);
  }
  /// A stand-alone hand-over of this build; `extra` adds or replaces fields.
  QString handOver(const QJsonObject& extra = {}, const std::string& streamVersion = "6.32") const {
    const qz::pg::qzPostgreConnectionParameters& db = mDb->parameters();
    QJsonObject proxy{{"host", QString::fromStdString(db.mHost)},
                      {"pgport", int(db.mPort)},
                      {"pguser", QString::fromStdString(db.mUser)},
                      {"pgpwd", QString::fromStdString(db.mPassword)}};
    // The build information goes in as a string that itself holds JSON, not as a nested object, so
    // its quotes are escaped in the result.
    QJsonObject root{{"type", 2},
                     {"buildid", QString::fromStdString(db.mDbName)},
                     {"proxy", proxy},
                     {"dmupath", QString::fromStdString(repository())},
                     {"buildinfo", QString::fromStdString(properties(streamVersion))},
                     {"maxidledurationsec", 60}};
    // Applied last, so the caller's fields win. A field is replaced whole: an extra "proxy" drops
    // all four connection values instead of merging with them.
    for (auto it = extra.begin(); it != extra.end(); ++it) root[it.key()] = it.value();
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
  }

private:
  // Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'. Backslashes
  // stay as they are, which fits PostgreSQL's standard strings.
  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }

  // Declared before mDb and so destroyed after it: the directory outlives the database object.
  QTemporaryDir mDir;
  std::unique_ptr<livegentest::BuildDatabase> mDb;
};

} // namespace lumerisplugintest
