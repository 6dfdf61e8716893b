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
  INSERT INTO "UserData_t".filters (id, fn, content)
    SELECT id, split_part(args, '>', 1), content FROM "UserData_t".calls
    WHERE calls.fn = 'filters_createfilter' AND split_part(args, '>', 2) = id::text
  ON CONFLICT ON CONSTRAINT filters_pkey DO UPDATE SET content = excluded.content;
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

-- Solvers and visibility contexts. A filter's content is kept by
-- filters_update; filters_solve evaluates the (filter, code) list over the
-- part instances 1 to 3: the all-instances filter holds them all, a list
-- filter the ids of its mix array. A code's bits 0-1 are the operation
-- (1 union, 2 intersection, 3 exclusion), bits 2-8 the levels closed before
-- the pair and bits 9-15 the levels it opens.
CREATE TABLE "UserData_t".filters (id bigint PRIMARY KEY, fn text, content bytea[]);

CREATE FUNCTION "UserData_t".filters_createsolver() RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE id bigint := nextval('"UserData_t".ids');
BEGIN PERFORM "UserData_t".record('filters_createsolver', '>' || id); RETURN id; END $$;

CREATE FUNCTION "UserData_t".filters_createvisibilitycontext() RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE id bigint := nextval('"UserData_t".ids');
BEGIN PERFORM "UserData_t".record('filters_createvisibilitycontext', '>' || id); RETURN id; END $$;

CREATE FUNCTION "UserData_t".filters_searchcontextupdate(id bigint, solvers bigint[], modes int2[], solverorder int2[],
                                                        conf bigint, initall boolean) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM "UserData_t".record('filters_searchcontextupdate', id || '|' || array_to_string(solvers, ',') || '|' ||
    array_to_string(modes, ',') || '|' || array_to_string(solverorder, ',') || '|' || conf || '|' || initall);
END $$;

-- The ids of a little-endian uint32 mix array: the count, then single ids
-- and ranges marked by bit 31.
CREATE FUNCTION "UserData_t".decodemix(bytes bytea) RETURNS int4[] LANGUAGE plpgsql AS $$
DECLARE out int4[] := '{}'; i int := 4; v bigint; e bigint;
BEGIN
  IF bytes IS NULL THEN RETURN out; END IF;
  WHILE i + 4 <= length(bytes) LOOP
    v := get_byte(bytes, i)::bigint + (get_byte(bytes, i + 1)::bigint << 8) + (get_byte(bytes, i + 2)::bigint << 16)
         + (get_byte(bytes, i + 3)::bigint << 24);
    i := i + 4;
    IF v >= 2147483648 THEN
      e := get_byte(bytes, i)::bigint + (get_byte(bytes, i + 1)::bigint << 8);
      i := i + 4;
      out := out || ARRAY(SELECT generate_series((v - 2147483648)::int4, e::int4));
    ELSE
      out := out || v::int4;
    END IF;
  END LOOP;
  RETURN out;
END $$;

CREATE FUNCTION "UserData_t".combine(a int4[], op int, b int4[]) RETURNS int4[] LANGUAGE sql AS $$
  SELECT coalesce(array_agg(x ORDER BY x), '{}') FROM (
    SELECT unnest(a) AS x WHERE op = 1 UNION SELECT unnest(b) WHERE op = 1
    UNION (SELECT unnest(a) WHERE op = 2 INTERSECT SELECT unnest(b))
    UNION (SELECT unnest(a) WHERE op = 3 EXCEPT SELECT unnest(b))) AS s $$;

CREATE FUNCTION "UserData_t".filters_solve(id bigint, filterids bigint[], codes int2[], conf bigint, visibility bigint)
RETURNS int4[] LANGUAGE plpgsql AS $$
DECLARE
  accs text[] := ARRAY['{}'];
  ops int[] := ARRAY[1];
  ids int4[];
  leaf int4[];
  k int; code int; op int; closed int; opened int; f record;
BEGIN
  PERFORM "UserData_t".record('filters_solve', id || '|' || coalesce(array_to_string(filterids, ','), '') || '|' ||
    coalesce(array_to_string(codes, ','), '') || '|' || conf || '|' || visibility);
  FOR k IN 1 .. coalesce(array_length(filterids, 1), 0) LOOP
    code := codes[k]; op := code & 3; closed := (code >> 2) & 127; opened := (code >> 9) & 127;
    SELECT * INTO f FROM "UserData_t".filters WHERE filters.id = filterids[k];
    IF f.fn = 'filters_allpartinstances' THEN leaf := ARRAY[1, 2, 3];
    ELSE leaf := "UserData_t".decodemix(f.content[1]); END IF;
    FOR i IN 1 .. closed LOOP
      accs[array_length(accs, 1) - 1] := "UserData_t".combine(accs[array_length(accs, 1) - 1]::int4[],
        ops[array_length(ops, 1)], accs[array_length(accs, 1)]::int4[])::text;
      accs := accs[1 : array_length(accs, 1) - 1]; ops := ops[1 : array_length(ops, 1) - 1];
    END LOOP;
    FOR i IN 1 .. opened LOOP
      accs := accs || '{}'::text; ops := ops || CASE WHEN i = 1 THEN op ELSE 1 END; op := 1;
    END LOOP;
    accs[array_length(accs, 1)] := "UserData_t".combine(accs[array_length(accs, 1)]::int4[], op, leaf)::text;
  END LOOP;
  WHILE array_length(accs, 1) > 1 LOOP
    accs[array_length(accs, 1) - 1] := "UserData_t".combine(accs[array_length(accs, 1) - 1]::int4[],
      ops[array_length(ops, 1)], accs[array_length(accs, 1)]::int4[])::text;
    accs := accs[1 : array_length(accs, 1) - 1]; ops := ops[1 : array_length(ops, 1) - 1];
  END LOOP;
  ids := accs[1]::int4[];
  RETURN ARRAY[coalesce(array_length(ids, 1), 0)] || ids;
END $$;

-- The use cases' server side. The set and range helpers of the build
-- database, in their plain forms: mix arrays ('m'), sets of ids ('s') and
-- (first, last) range pairs ('r').
CREATE FUNCTION public.kv_int4setconv_int4(informat text, a int4[], outformat text) RETURNS int4[]
LANGUAGE plpgsql AS $$
DECLARE out int4[] := '{}'; i int := 2; first int4; last int4;
BEGIN
  WHILE i <= coalesce(array_length(a, 1), 0) LOOP
    IF a[i] < 0 THEN first := a[i] & 2147483647; last := a[i + 1]; i := i + 2;
    ELSE first := a[i]; last := a[i]; i := i + 1; END IF;
    IF outformat = 'r' THEN out := out || ARRAY[first, last];
    ELSE out := out || ARRAY(SELECT generate_series(first, last)); END IF;
  END LOOP;
  RETURN out;
END $$;

CREATE FUNCTION public.kv_int4_agg_pair(state int4[], first int4, last int4, format text) RETURNS int4[]
LANGUAGE sql AS $$ SELECT state || ARRAY[first, last] $$;
CREATE AGGREGATE public.kv_int4_agg(int4, int4, text) (SFUNC = public.kv_int4_agg_pair, STYPE = int4[], INITCOND = '{}');
CREATE FUNCTION public.kv_int4_agg_one(state int4[], id int4, format text) RETURNS int4[]
LANGUAGE sql AS $$ SELECT state || ARRAY[id, id] $$;
CREATE AGGREGATE public.kv_int4_agg(int4, text) (SFUNC = public.kv_int4_agg_one, STYPE = int4[], INITCOND = '{}');

CREATE FUNCTION public.kv_int4_inranges(id int4, ranges int4[]) RETURNS boolean LANGUAGE sql AS $$
  SELECT EXISTS (SELECT 1 FROM generate_series(1, coalesce(array_length(ranges, 1), 0), 2) AS i
                 WHERE id BETWEEN ranges[i] AND ranges[i + 1]) $$;
CREATE OPERATOR public.^@> (LEFTARG = int4, RIGHTARG = int4[], FUNCTION = public.kv_int4_inranges);

CREATE FUNCTION public.kv_int4range_intersection(a int4[], b int4[]) RETURNS int4[] LANGUAGE sql AS $$
  SELECT coalesce(array_agg(x ORDER BY x), '{}') FROM (
    SELECT DISTINCT unnest(ARRAY[id, id]) AS x FROM generate_series(0, 1000) AS id
    WHERE public.kv_int4_inranges(id, a) AND public.kv_int4_inranges(id, b)) AS s $$;

-- Answers of the session functions: fixed rows built from the ids asked.
CREATE FUNCTION "UserData_t".filters_getfiltercontent(visibility bigint, conf bigint, fn text, params bytea[])
RETURNS int4[] LANGUAGE plpgsql AS $$
BEGIN
  PERFORM "UserData_t".record('filters_getfiltercontent', visibility || '|' || conf || '|' || fn || '|' ||
                              coalesce(array_length(params, 1), 0));
  RETURN ARRAY[2, 1 | (-2147483648), 2];
END $$;

CREATE FUNCTION "UserData_t".getidcardsfromids(ids int4[], doctype int, name text)
RETURNS TABLE (rids int4, rmd bytea, rmddocid text) LANGUAGE sql AS $$
  SELECT id, convert_to('{"n":' || id || ',"kind":"' || name || '"}', 'UTF8'), name || id FROM unnest(ids) AS id $$;

-- Two levels per instance: the root 1, then the instance.
CREATE FUNCTION "UserData_t".getCompleteIdCardFromPartInstanceIds(ids int4[], headers boolean)
RETURNS TABLE (rInstanceGrpId int4, rPartMd bytea, rLinkMd bytea, rInstanceId int4, rPartMdId text,
               rLinkMdId text, rStatusBitField int2, rAnnotViewIds int4[], rAnnoViewNames text[],
               rAnnotsCount int4[], rAnnotsType int4[], rAnnotsRasters text[], rIsInstanceLeaf boolean,
               rAttachedDocs bytea[], rInstanceClassId int4, rInstanceMd bytea, rInstanceMdId text, rXForm bytea,
               rSubLeafMinId int4, rSubLeafMaxId int4)
LANGUAGE sql AS $$
  SELECT g, convert_to('{"level":' || lvl || '}', 'UTF8'), NULL::bytea, CASE lvl WHEN 0 THEN 1 ELSE g END,
         'p' || lvl, 'l' || lvl, (-1)::int2,
         CASE WHEN headers THEN ARRAY[5] END, ARRAY['v'], ARRAY[2], ARRAY[1], ARRAY['{7,0x8}'], lvl = 1,
         ARRAY[convert_to('{"id":"d","name":"n"}', 'UTF8')], 40 + lvl, NULL::bytea, 'i' || lvl, NULL::bytea,
         CASE lvl WHEN 0 THEN 1 ELSE g END, CASE lvl WHEN 0 THEN 3 ELSE g END
  FROM unnest(ids) AS u(g), generate_series(0, 1) AS s(lvl) ORDER BY u.g, s.lvl $$;

CREATE FUNCTION "UserData_t".getInstancesFromMetadataDocIds(ids int4[], visibility bigint, conf bigint)
RETURNS TABLE (rinstanceclassid int4, rpartorlinkid int4, rinstanceidmixarray int4[], rsubleafmin int4,
               rsubleafmax int4)
LANGUAGE sql AS $$
  SELECT c, id, ARRAY[1, c], c, c FROM unnest(ids) AS id, generate_series(1, 2) AS c $$;

CREATE FUNCTION "UserData_t".searchInMetadata(query text, options text[], maxcount int4, visibility bigint,
                                                conf bigint, limited boolean)
RETURNS TABLE (partid int4, docid text, a text, b text, doc bytea, highlight bytea, infilter boolean,
               ranges int4[])
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM "UserData_t".record('searchInMetadata', query || '|' || array_to_string(options, ';') || '|' ||
                              maxcount || '|' || visibility || '|' || conf || '|' || limited);
  RETURN QUERY SELECT 7, 'doc7'::text, NULL::text, NULL::text, convert_to('{"name":"bolt"}', 'UTF8'), NULL::bytea,
                      true, NULL::int4[]
               UNION ALL SELECT 0, NULL, NULL, NULL, NULL, NULL, false, ARRAY[2, 3];
END $$;
