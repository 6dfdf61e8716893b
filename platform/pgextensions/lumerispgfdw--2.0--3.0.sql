\echo Use "ALTER EXTENSION lumerispgfdw UPDATE" to load this file. \quit

-- 3.0 has no install script of its own: the server installs 2.0 and runs
-- this update, so both roads give the same objects.

-- The wrapper gets postgres_fdw's handler, so that planning a foreign table
-- gets past "has no handler"; the search-engine connector itself is not here.
CREATE FUNCTION lumerispgfdw_handler() RETURNS fdw_handler
  AS '$libdir/postgres_fdw', 'postgres_fdw_handler' LANGUAGE C STRICT;
ALTER FOREIGN DATA WRAPPER lumerispgfdw HANDLER lumerispgfdw_handler;

-- Databases that created the server themselves under 2.0 keep theirs.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_foreign_server WHERE srvname = 'lumerispgfdwserver') THEN
    CREATE SERVER lumerispgfdwserver FOREIGN DATA WRAPPER lumerispgfdw;
  END IF;
END $$;

-- The word-list descriptor of field-index texts is a tsvector of the words,
-- indexed with core's tsvector GiST support. Empty words (a blank value
-- splits into one) are left out, as array_to_tsvector refuses them.
CREATE FUNCTION kv_text_create_word_list_descriptor(pwords text[]) RETURNS tsvector
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN array_to_tsvector(ARRAY(SELECT w FROM unnest(pwords) AS w WHERE w <> ''));

CREATE OPERATOR CLASS kv_gist_text_opclass FOR TYPE tsvector USING gist AS
  OPERATOR 1 @@ (tsvector, tsquery),
  FUNCTION 1 gtsvector_consistent (internal, tsvector, smallint, oid, internal),
  FUNCTION 2 gtsvector_union (internal, internal),
  FUNCTION 3 gtsvector_compress (internal),
  FUNCTION 4 gtsvector_decompress (internal),
  FUNCTION 5 gtsvector_penalty (internal, internal, internal),
  FUNCTION 6 gtsvector_picksplit (internal, internal),
  FUNCTION 7 gtsvector_same (gtsvector, gtsvector, internal),
  FUNCTION 10 gtsvector_options (internal),
  STORAGE gtsvector;
