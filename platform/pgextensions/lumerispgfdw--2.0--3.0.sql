\echo Use "ALTER EXTENSION lumerispgfdw UPDATE" to load this file. \quit

-- 3.0 has no install script of its own: the server installs 2.0 and runs
-- this update, so both roads give the same objects.

-- The wrapper gets its handler and validator: foreign tables read the hits
-- of the search server on this machine that their options name. Setting a
-- validator always warns that existing options may have become invalid;
-- it accepts every option that the scripts gave tables under 2.0, so the
-- warning is kept from the client (the server restores the setting after
-- the script).
CREATE FUNCTION lumerispgfdw_handler() RETURNS fdw_handler
  AS 'MODULE_PATHNAME', 'lumerispgfdw_handler' LANGUAGE C STRICT;
CREATE FUNCTION lumerispgfdw_validator(text[], oid) RETURNS void
  AS 'MODULE_PATHNAME', 'lumerispgfdw_validator' LANGUAGE C STRICT;
SET client_min_messages = error;
ALTER FOREIGN DATA WRAPPER lumerispgfdw HANDLER lumerispgfdw_handler VALIDATOR lumerispgfdw_validator;
RESET client_min_messages;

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
