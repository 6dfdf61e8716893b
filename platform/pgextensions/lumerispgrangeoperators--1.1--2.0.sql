\echo Use "ALTER EXTENSION lumerispgrangeoperators UPDATE TO '2.0'" to load this file. \quit

CREATE FUNCTION kv_int4range_intersection(pleft int4[], pright int4[]) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(kv_int4_decode('r', pleft) * kv_int4_decode('r', pright), 'r');

-- The leaf ranges (first, last) of instances as one range array.
CREATE FUNCTION kv_int4range_agg_step(pstate kv_int4_agg_state, plo int4, phi int4)
RETURNS kv_int4_agg_state LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_agg_range(pstate, plo, phi, 'r');

CREATE AGGREGATE kv_int4range_agg(int4, int4) (
  SFUNC = kv_int4range_agg_step, STYPE = kv_int4_agg_state, FINALFUNC = kv_int4_agg_final);

-- Ids as a mix array; the bound is the size of the bit set the ids are
-- gathered in (the largest id plus one), so an id outside [0, bound) is an
-- error rather than a silently wrong set.
CREATE FUNCTION kv_int4tomixarray_agg_step(pstate kv_int4_agg_state, pid int4, pbound int4)
RETURNS kv_int4_agg_state LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF pid IS NOT NULL AND (pid < 0 OR pbound IS NULL OR pid >= pbound) THEN
    RAISE EXCEPTION 'id % outside the bound %', pid, pbound;
  END IF;
  RETURN kv_int4_agg_id(pstate, pid, 'm');
END $$;

CREATE AGGREGATE kv_int4tomixarray_agg_optimized(int4, int4) (
  SFUNC = kv_int4tomixarray_agg_step, STYPE = kv_int4_agg_state, FINALFUNC = kv_int4_agg_final);
