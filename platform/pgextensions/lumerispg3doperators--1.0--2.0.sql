\echo Use "ALTER EXTENSION lumerispg3doperators UPDATE TO '2.0'" to load this file. \quit

-- The squared length of the box's diagonal: twice the half sizes along the
-- box's own axes, whatever their length.
CREATE FUNCTION kv_obbf_diagonal_squared(pobb bytea) RETURNS float4
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  total float8 := 0;
  axis float8;
  half float8;
BEGIN
  IF length(pobb) <> 60 THEN
    RAISE EXCEPTION 'Invalid obb: % bytes, 60 expected', length(pobb);
  END IF;
  FOR k IN 0..2 LOOP
    axis := kv_float4_from_le(pobb, 12 + 12 * k) ^ 2 + kv_float4_from_le(pobb, 16 + 12 * k) ^ 2
          + kv_float4_from_le(pobb, 20 + 12 * k) ^ 2;
    half := kv_float4_from_le(pobb, 48 + 4 * k);
    total := total + 4 * half * half * axis;
  END LOOP;
  RETURN total::float4;
END $$;
