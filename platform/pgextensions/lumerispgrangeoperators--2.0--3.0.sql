\echo Use "ALTER EXTENSION lumerispgrangeoperators UPDATE TO '3.0'" to load this file. \quit

-- 3.0 is the version that restored build databases install: the session
-- query schemas work with what it adds.

-- Little-endian int4 values, as clients send mix arrays in bytea.
CREATE FUNCTION kv_int4_array_from_bytea(pbytes bytea) RETURNS int4[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
  IF length(pbytes) % 4 <> 0 THEN
    RAISE EXCEPTION 'invalid int4 bytes: % bytes is not a multiple of 4', length(pbytes);
  END IF;
  RETURN ARRAY(SELECT (get_byte(pbytes, k)::int8 | (get_byte(pbytes, k + 1)::int8 << 8)
                       | (get_byte(pbytes, k + 2)::int8 << 16) | (get_byte(pbytes, k + 3)::int8 << 24))::bit(32)::int4
                 FROM generate_series(0, length(pbytes) - 4, 4) AS k ORDER BY k);
END $$;

CREATE FUNCTION kv_int4range_union(pleft int4[], pright int4[]) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(coalesce(kv_int4_decode('r', pleft), '{}') + coalesce(kv_int4_decode('r', pright), '{}'), 'r');

-- A bit field of leaves is the decoded set: overlap tests against it do not
-- decode it again.
CREATE FUNCTION kv_int4range_bitfield(pranges int4[]) RETURNS int4multirange
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_decode('r', pranges);

CREATE FUNCTION kv_bitfield_overlaps_mix(pbits int4multirange, pmix int4[]) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN coalesce(pbits && kv_int4_decode('m', pmix), false);

-- A leaf range against a range array: true when they share a leaf.
CREATE FUNCTION kv_int4range_overlaps_ranges(prange int4range, pranges int4[]) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN coalesce(int4multirange(prange) && kv_int4_decode('r', pranges), false);

CREATE OPERATOR ^^@> (LEFTARG = int4range, RIGHTARG = int4[], FUNCTION = kv_int4range_overlaps_ranges);

-- The set operations by code: 1 union, 2 intersection, 3 exclusion.
CREATE FUNCTION kv_int4range_op_step(pstate int4multirange, pranges int4[], pop int2) RETURNS int4multirange
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  operand int4multirange := coalesce(kv_int4_decode('r', pranges), '{}');
BEGIN
  CASE pop
    WHEN 1 THEN RETURN pstate + operand;
    WHEN 2 THEN RETURN pstate * operand;
    WHEN 3 THEN RETURN pstate - operand;
    ELSE RAISE EXCEPTION 'unknown set operation code %', pop;
  END CASE;
END $$;

CREATE FUNCTION kv_int4range_op_final(pstate int4multirange) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(pstate, 'r');

-- Folds range arrays in the aggregate's order, starting from the empty set.
CREATE AGGREGATE kv_int4range_op_agg(int4[], int2) (
  SFUNC = kv_int4range_op_step, STYPE = int4multirange, FINALFUNC = kv_int4range_op_final, INITCOND = '{}');

-- The union of mix arrays of leaves, kept to the leaves 0 to pmaxleaf.
CREATE FUNCTION kv_int4_leaves_step(pstate int4multirange, pmix int4[], pmaxleaf int4) RETURNS int4multirange
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN pstate + coalesce(kv_int4_decode('m', pmix) * int4multirange(int4range(0, pmaxleaf, '[]')), '{}');

CREATE AGGREGATE kv_int4_leaves_agg(int4[], int4) (
  SFUNC = kv_int4_leaves_step, STYPE = int4multirange, FINALFUNC = kv_int4range_op_final, INITCOND = '{}');
