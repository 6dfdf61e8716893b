#pragma once

// The search tables of a build database ("Metadata".elasticsearch and
// "Metadata".elasticsearchscroll) pointed at canned hits: they are made
// again, with the columns they have, on a postgres_fdw server that reads the
// tables of the same schema and names in the database `hits` of the test
// cluster. For the tests of the SQL that reads them: there the hits, their
// scores and their order are chosen for each query text, which the
// search-server stand-in cannot give (it does not score, and answers in id
// order). The search wrapper itself is tested against the stand-in
// (platform/pgextensions/tests).

#include "PgTestCluster.h"

#include <string>

namespace qzpgtest {

/// The statements to run in the build database.
inline std::string CannedSearchHitsSql(const std::string& hits) {
  const ClusterFacts& facts = Cluster();
  return "CREATE EXTENSION IF NOT EXISTS postgres_fdw; DROP SERVER IF EXISTS cannedhits CASCADE;"
         "CREATE SERVER cannedhits FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '" +
         facts.mHost + "', port '" + std::to_string(facts.mPort) + "', dbname '" + hits +
         "');"
         "CREATE USER MAPPING FOR PUBLIC SERVER cannedhits OPTIONS (user '" +
         facts.mUser + "', password_required 'false');" + R"SQL(
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT c.relname, string_agg(format('%I %s', a.attname, format_type(a.atttypid, a.atttypmod))
                                        || CASE WHEN co.collname IN ('C', 'POSIX') THEN format(' COLLATE %I', co.collname)
                                                ELSE '' END, ', ' ORDER BY a.attnum) AS columns
             FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
             JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
             LEFT JOIN pg_collation co ON co.oid = a.attcollation
            WHERE n.nspname = 'Metadata' AND c.relname IN ('elasticsearch', 'elasticsearchscroll') AND c.relkind = 'f'
            GROUP BY c.relname LOOP
    EXECUTE format('DROP FOREIGN TABLE "Metadata".%I', t.relname);
    EXECUTE format('CREATE FOREIGN TABLE "Metadata".%I (%s) SERVER cannedhits OPTIONS (schema_name %L, table_name %L)',
                   t.relname, t.columns, 'Metadata', t.relname);
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryusers') THEN
      EXECUTE format('GRANT SELECT ON "Metadata".%I TO directoryusers', t.relname);
    END IF;
  END LOOP;
END $$;)SQL";
}

} // namespace qzpgtest
