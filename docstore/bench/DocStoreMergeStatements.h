#pragma once

// The uploader's statements, split around its COPY, for the yardsticks that
// send the same batches through libpqxx's stream_to: lock and a fresh
// temporary table, then the merge by greatest time stamp.

namespace qzbench {

inline constexpr const char* kDocStorePrepare =
    "LOCK TABLE \"DocStore\".\"Documents\" * IN EXCLUSIVE MODE;"
    "SET client_min_messages TO WARNING;"
    "DROP TABLE IF EXISTS tmp;"
    "CREATE TEMPORARY TABLE tmp (seq int8 DEFAULT "
    "nextval(pg_get_serial_sequence('\"DocStore\".\"Documents\"','seq')), docname text,ts int8,type "
    "int2, doccontent bytea);";
inline constexpr const char* kDocStoreMerge =
    "INSERT INTO \"DocStore\".\"Documents\" (seq, docname, ts, type, doccontent) (SELECT seq, "
    "docname, ts, type, doccontent FROM tmp) ON CONFLICT(docname) DO UPDATE SET seq = EXCLUDED.seq, "
    "ts = EXCLUDED.ts, type = EXCLUDED.type, doccontent = EXCLUDED.doccontent WHERE "
    "\"DocStore\".\"Documents\".ts < EXCLUDED.ts";

} // namespace qzbench
