-- A stand-in of a data session's schema, for the adapter's tests: the real
-- functions belong to the build database. Every call is recorded with its
-- arguments; creation functions hand out ids; a filter update answers an
-- error text for content "bad" and sleeps for content "sleep"; a
-- configuration context answers the int4 ranges of its configurations.
CREATE SCHEMA "UserData_t";
CREATE TABLE "UserData_t".calls (n serial PRIMARY KEY, fn text, args text);
CREATE SEQUENCE "UserData_t".ids;

CREATE FUNCTION "UserData_t".record(fn text, args text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN INSERT INTO "UserData_t".calls (fn, args) VALUES (fn, args); END $$;

CREATE FUNCTION "UserData_t".filters_createfilter(name text) RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE id bigint := nextval('"UserData_t".ids');
BEGIN PERFORM "UserData_t".record('filters_createfilter', name || '>' || id); RETURN id; END $$;

CREATE FUNCTION "UserData_t".conf_createconfcontext() RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE id bigint := nextval('"UserData_t".ids');
BEGIN PERFORM "UserData_t".record('conf_createconfcontext', '>' || id); RETURN id; END $$;

CREATE FUNCTION "UserData_t".filters_update(id bigint, content bytea[], inverted boolean) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE parts text := coalesce((SELECT string_agg(encode(c, 'hex'), ',') FROM unnest(content) AS c), '');
BEGIN
  PERFORM "UserData_t".record('filters_update', id || '|' || parts || '|' || inverted);
  IF content = ARRAY['sleep'::bytea] THEN PERFORM pg_sleep(30); END IF;
  IF content = ARRAY['bad'::bytea] THEN RETURN 'bad content'; END IF;
  RETURN '';
END $$;

CREATE FUNCTION "UserData_t".conf_contextupdate(id bigint, confs text[]) RETURNS int4[] LANGUAGE plpgsql AS $$
BEGIN
  PERFORM "UserData_t".record('conf_contextupdate', id || '|' || array_to_string(confs, ','));
  IF confs = ARRAY['A'] THEN RETURN ARRAY[1, 2]::int4[]; END IF;
  IF confs = ARRAY['text'] THEN RETURN NULL; END IF;
  RETURN ARRAY[3, 3]::int4[];
END $$;
