\echo Use "CREATE EXTENSION lumerispg3doperators" to load this file. \quit

-- Boxes are stored as little-endian float4 values: an axis-aligned box as
-- 24 bytes (minimum x, y, z, then maximum x, y, z), an oriented box as 60
-- bytes (centre, three axes, half sizes).

CREATE FUNCTION kv_float4_le(pvalue float4) RETURNS bytea
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN substring(float4send(pvalue) FROM 4 FOR 1) || substring(float4send(pvalue) FROM 3 FOR 1)
    || substring(float4send(pvalue) FROM 2 FOR 1) || substring(float4send(pvalue) FROM 1 FOR 1);

-- The server has no SQL-callable reader of float4 bits: the IEEE fields are
-- put back together here.
CREATE FUNCTION kv_float4_from_le(pbytes bytea, poffset int) RETURNS float4
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  bits int8 := get_byte(pbytes, poffset)::int8 | (get_byte(pbytes, poffset + 1)::int8 << 8)
             | (get_byte(pbytes, poffset + 2)::int8 << 16) | (get_byte(pbytes, poffset + 3)::int8 << 24);
  sign float8 := CASE WHEN bits >> 31 = 1 THEN -1 ELSE 1 END;
  expo int := ((bits >> 23) & 255)::int;
  mant int8 := bits & 8388607;
BEGIN
  IF expo = 255 THEN
    RETURN CASE WHEN mant <> 0 THEN 'NaN'::float4 ELSE sign * 'Infinity'::float8 END;
  ELSIF expo = 0 THEN
    RETURN sign * mant * 2.0::float8 ^ -149;
  END IF;
  RETURN sign * (1 + mant / 8388608.0::float8) * 2.0::float8 ^ (expo - 127);
END $$;

CREATE FUNCTION kv_obb(pvalues float4[]) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
  IF array_ndims(pvalues) IS DISTINCT FROM 1 OR array_length(pvalues, 1) <> 15
     OR array_position(pvalues, NULL) IS NOT NULL THEN
    RAISE EXCEPTION 'kv_obb needs 15 float4 values, got %', coalesce(cardinality(pvalues), 0);
  END IF;
  RETURN (SELECT string_agg(kv_float4_le(v), ''::bytea ORDER BY k)
            FROM unnest(pvalues) WITH ORDINALITY AS u(v, k));
END $$;

CREATE FUNCTION kv_aabbf_check(paabb bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
  IF length(paabb) <> 24 THEN
    RAISE EXCEPTION 'Invalid aabb: % bytes, 24 expected', length(paabb);
  END IF;
  RETURN paabb;
END $$;

CREATE FUNCTION kv_aabbf_center(paabb bytea) RETURNS float4[]
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN (SELECT array_agg(((kv_float4_from_le(b, 4 * k)::float8
                          + kv_float4_from_le(b, 4 * k + 12)) / 2)::float4 ORDER BY k)
          FROM (SELECT kv_aabbf_check(paabb) AS b) AS box, generate_series(0, 2) AS k);

CREATE FUNCTION kv_aabbf_half_size(paabb bytea) RETURNS float4[]
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN (SELECT array_agg(((kv_float4_from_le(b, 4 * k + 12)::float8
                          - kv_float4_from_le(b, 4 * k)) / 2)::float4 ORDER BY k)
          FROM (SELECT kv_aabbf_check(paabb) AS b) AS box, generate_series(0, 2) AS k);
