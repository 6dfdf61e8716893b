\echo Use "CREATE EXTENSION lumerispgrangeoperators" to load this file. \quit

-- Sets of 31-bit ids travel in three int4[] forms, named by a mode letter:
--   'r' range array: inclusive pairs (first, last);
--   'm' mix array: element 0 the number of ids, then single ids v >= 0, and
--       ranges written as (first | 0x80000000, last);
--   's' plain list of ids.
-- Inside, every set is an int4multirange, so unions, differences and
-- containment are the server's own.

CREATE FUNCTION kv_int4_decode(pmode text, parray int4[]) RETURNS int4multirange
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  result int4multirange := '{}';
  n int := coalesce(array_length(parray, 1), 0);
  i int;
BEGIN
  IF parray IS NULL THEN
    RETURN NULL;
  END IF;
  -- A NULL bound would read as an unbounded range.
  IF pmode IN ('r', 'm') AND array_position(parray, NULL) IS NOT NULL THEN
    RAISE EXCEPTION 'invalid % array: NULL element', CASE pmode WHEN 'r' THEN 'range' ELSE 'mix' END;
  END IF;
  IF pmode = 'r' THEN
    IF n % 2 <> 0 THEN
      RAISE EXCEPTION 'invalid range array: odd length %', n;
    END IF;
    SELECT coalesce(range_agg(int4range(parray[k], parray[k + 1], '[]')), '{}')
      INTO result FROM generate_series(1, n, 2) AS k;
    RETURN result;
  ELSIF pmode = 's' THEN
    SELECT coalesce(range_agg(int4range(x, x, '[]')), '{}') INTO result
      FROM unnest(parray) AS x WHERE x IS NOT NULL;
    RETURN result;
  ELSIF pmode = 'm' THEN
    -- Ids have 31 bits, so a negative element always opens a range and the
    -- element after it closes that range: each element's role follows from
    -- the one before it, and the set is built by one aggregate rather than
    -- by one union per element, which was quadratic in the array's length.
    SELECT min(k) INTO i FROM generate_series(2, n) AS k
     WHERE parray[k] < 0 AND (k = 2 OR parray[k - 1] >= 0)
       AND (k = n OR parray[k + 1] < (parray[k] & x'7fffffff'::int4));
    IF i IS NOT NULL THEN
      RAISE EXCEPTION 'invalid mix array: broken range at element %', i;
    END IF;
    SELECT coalesce(range_agg(CASE WHEN parray[k] < 0
                                   THEN int4range(parray[k] & x'7fffffff'::int4, parray[k + 1], '[]')
                                   ELSE int4range(parray[k], parray[k], '[]') END), '{}')
      INTO result FROM generate_series(2, n) AS k
     WHERE k = 2 OR parray[k - 1] >= 0;
    RETURN result;
  END IF;
  RAISE EXCEPTION 'unknown array mode "%"', pmode;
END $$;

CREATE FUNCTION kv_int4_encode(pranges int4multirange, pmode text) RETURNS int4[]
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  result int4[];
  total int8;
BEGIN
  IF pranges IS NULL THEN
    RETURN NULL;
  END IF;
  IF pmode = 'r' THEN
    SELECT coalesce(array_agg(b ORDER BY k, o), '{}') INTO result
      FROM (SELECT row_number() OVER () AS k, lower(r) AS lo, upper(r) - 1 AS hi
              FROM unnest(pranges) AS r) AS runs,
           LATERAL (VALUES (1, lo), (2, hi)) AS e(o, b);
    RETURN result;
  ELSIF pmode = 's' THEN
    SELECT coalesce(array_agg(x ORDER BY x), '{}') INTO result
      FROM unnest(pranges) AS r, generate_series(lower(r), upper(r) - 1) AS x;
    RETURN result;
  ELSIF pmode = 'm' THEN
    SELECT sum(upper(r)::int8 - lower(r)) INTO total FROM unnest(pranges) AS r;
    IF total IS NULL THEN
      RETURN '{}';  -- an empty set has no count element
    END IF;
    SELECT array[total::int4] || coalesce(array_agg(b ORDER BY k, o), '{}') INTO result
      FROM (SELECT row_number() OVER () AS k, lower(r) AS lo, upper(r) - 1 AS hi
              FROM unnest(pranges) AS r) AS runs,
           LATERAL (VALUES (1, CASE WHEN lo = hi THEN lo ELSE lo | x'80000000'::int4 END),
                           (2, CASE WHEN lo = hi THEN NULL ELSE hi END)) AS e(o, b)
      WHERE b IS NOT NULL;
    RETURN result;
  END IF;
  RAISE EXCEPTION 'unknown array mode "%"', pmode;
END $$;

CREATE FUNCTION kv_int4setconv_int4(pfrom text, parray int4[], pto text) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(kv_int4_decode(pfrom, parray), pto);

CREATE FUNCTION kv_int4range_exclusion(pranges int4[], pids int4[]) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(kv_int4_decode('r', pranges)
                      - coalesce(kv_int4_decode('r', pids), '{}'), 'r');

CREATE FUNCTION kv_sort_int4(parray int4[]) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN (SELECT coalesce(array_agg(x ORDER BY x), '{}') FROM unnest(parray) AS x);

CREATE FUNCTION kv_int4_in_ranges(pid int4, pranges int4[]) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_decode('r', pranges) @> pid;

CREATE OPERATOR ^@> (LEFTARG = int4, RIGHTARG = int4[], FUNCTION = kv_int4_in_ranges);

-- The aggregates keep the set and the mode of the answer; NULL ids add
-- nothing (an int4range of NULL bounds would be unbounded).
CREATE TYPE kv_int4_agg_state AS (ranges int4multirange, mode text);

CREATE FUNCTION kv_int4_agg_add(pstate kv_int4_agg_state, pset int4multirange, pmode text)
RETURNS kv_int4_agg_state LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN ROW(coalesce(pstate.ranges, '{}') + coalesce(pset, '{}'), pmode)::kv_int4_agg_state;

CREATE FUNCTION kv_int4_agg_id(pstate kv_int4_agg_state, pid int4, pmode text)
RETURNS kv_int4_agg_state LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_agg_add(pstate,
  CASE WHEN pid IS NULL THEN NULL ELSE int4multirange(int4range(pid, pid, '[]')) END, pmode);

-- A missing lower bound stands for the single id of the upper one.
CREATE FUNCTION kv_int4_agg_range(pstate kv_int4_agg_state, plo int4, phi int4, pmode text)
RETURNS kv_int4_agg_state LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_agg_add(pstate,
  CASE WHEN phi IS NULL THEN NULL
       ELSE int4multirange(int4range(coalesce(plo, phi), phi, '[]')) END, pmode);

CREATE FUNCTION kv_int4_agg_set(pstate kv_int4_agg_state, pfrom text, parray int4[], pmode text)
RETURNS kv_int4_agg_state LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_agg_add(pstate, kv_int4_decode(pfrom, parray), pmode);

CREATE FUNCTION kv_int4_agg_final(pstate kv_int4_agg_state) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(coalesce(pstate.ranges, '{}'), coalesce(pstate.mode, 'r'));

CREATE AGGREGATE kv_int4_agg(int4, text) (
  SFUNC = kv_int4_agg_id, STYPE = kv_int4_agg_state, FINALFUNC = kv_int4_agg_final);
CREATE AGGREGATE kv_int4_agg(int4, int4, text) (
  SFUNC = kv_int4_agg_range, STYPE = kv_int4_agg_state, FINALFUNC = kv_int4_agg_final);
CREATE AGGREGATE kv_int4_agg(text, int4[], text) (
  SFUNC = kv_int4_agg_set, STYPE = kv_int4_agg_state, FINALFUNC = kv_int4_agg_final);

CREATE FUNCTION kv_agg_keep_single_step(pkept anyelement, pvalue anyelement) RETURNS anyelement
LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS 'SELECT coalesce(pkept, pvalue)';

CREATE AGGREGATE kv_agg_keep_single(anyelement) (
  SFUNC = kv_agg_keep_single_step, STYPE = anyelement);

-- btree_gist's int4 support under the name the build databases index with.
CREATE OPERATOR CLASS kv_gist_range_int4_opclass FOR TYPE int4 USING gist AS
  OPERATOR 1 <, OPERATOR 2 <=, OPERATOR 3 =, OPERATOR 4 >=, OPERATOR 5 >,
  FUNCTION 1 gbt_int4_consistent (internal, int4, int2, oid, internal),
  FUNCTION 2 gbt_int4_union (internal, internal),
  FUNCTION 3 gbt_int4_compress (internal),
  FUNCTION 4 gbt_decompress (internal),
  FUNCTION 5 gbt_int4_penalty (internal, internal, internal),
  FUNCTION 6 gbt_int4_picksplit (internal, internal),
  FUNCTION 7 gbt_int4_same (gbtreekey8, gbtreekey8, internal),
  STORAGE gbtreekey8;
