\echo Use "ALTER EXTENSION lumerispgrangeoperators UPDATE TO '2.0'" to load this file. \quit

CREATE FUNCTION kv_int4range_intersection(pleft int4[], pright int4[]) RETURNS int4[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE
RETURN kv_int4_encode(kv_int4_decode('r', pleft) * kv_int4_decode('r', pright), 'r');
