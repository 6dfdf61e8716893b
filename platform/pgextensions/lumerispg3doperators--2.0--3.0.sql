\echo Use "ALTER EXTENSION lumerispg3doperators UPDATE TO '3.0'" to load this file. \quit

-- The GiST class of 24-byte boxes that restored builds index. btree_gist's
-- byte-string support stands in for the 3D one: the index is built and
-- answers equality and order, not box overlap.
CREATE OPERATOR CLASS kv_gist_3d_abbb_float4_opclass FOR TYPE bytea USING gist AS
  OPERATOR 1 <, OPERATOR 2 <=, OPERATOR 3 =, OPERATOR 4 >=, OPERATOR 5 >,
  FUNCTION 1 gbt_bytea_consistent (internal, bytea, int2, oid, internal),
  FUNCTION 2 gbt_bytea_union (internal, internal),
  FUNCTION 3 gbt_bytea_compress (internal),
  FUNCTION 4 gbt_var_decompress (internal),
  FUNCTION 5 gbt_bytea_penalty (internal, internal, internal),
  FUNCTION 6 gbt_bytea_picksplit (internal, internal),
  FUNCTION 7 gbt_bytea_same (gbtreekey_var, gbtreekey_var, internal),
  STORAGE gbtreekey_var;

-- An index over the diagonal is rebuilt by restores that run with an empty
-- search path: the function must find its helpers in the extension's own
-- schema (the path in force while this script runs).
ALTER FUNCTION kv_obbf_diagonal_squared(bytea) SET search_path FROM CURRENT;

-- Float arrays sent as bytea, and box tests of 24-byte boxes.
CREATE FUNCTION kv_float4_array_from_bytea(pbytes bytea) RETURNS float4[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
  IF length(pbytes) % 4 <> 0 THEN
    RAISE EXCEPTION 'invalid float4 bytes: % bytes is not a multiple of 4', length(pbytes);
  END IF;
  RETURN ARRAY(SELECT kv_float4_from_le(pbytes, k) FROM generate_series(0, length(pbytes) - 4, 4) AS k ORDER BY k);
END $$;

CREATE FUNCTION kv_aabbf_values(paabb bytea) RETURNS float4[]
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN kv_float4_array_from_bytea(kv_aabbf_check(paabb));

-- 24 bytes, no NaN, each minimum at most its maximum.
CREATE FUNCTION kv_aabbf_is_valid(paabb bytea) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  v float4[];
BEGIN
  IF paabb IS NULL OR length(paabb) <> 24 THEN
    RETURN false;
  END IF;
  v := kv_float4_array_from_bytea(paabb);
  RETURN v[1] <= v[4] AND v[2] <= v[5] AND v[3] <= v[6]
     AND v[1] <> 'NaN' AND v[2] <> 'NaN' AND v[3] <> 'NaN' AND v[4] <> 'NaN' AND v[5] <> 'NaN' AND v[6] <> 'NaN';
END $$;

CREATE FUNCTION kv_aabbf_enlarge(paabb bytea, pmargin float4) RETURNS bytea
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
RETURN (SELECT string_agg(kv_float4_le(CASE WHEN k <= 3 THEN v - pmargin ELSE v + pmargin END), ''::bytea ORDER BY k)
          FROM unnest(kv_aabbf_values(paabb)) WITH ORDINALITY AS u(v, k));

-- The left box lies inside the right one (faces may touch).
CREATE FUNCTION kv_aabbf_inside(pinner bytea, pouter bytea) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  a float4[] := kv_aabbf_values(pinner);
  b float4[] := kv_aabbf_values(pouter);
BEGIN
  RETURN a[1] >= b[1] AND a[2] >= b[2] AND a[3] >= b[3] AND a[4] <= b[4] AND a[5] <= b[5] AND a[6] <= b[6];
END $$;

CREATE FUNCTION kv_aabbf_overlaps(pleft bytea, pright bytea) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  a float4[] := kv_aabbf_values(pleft);
  b float4[] := kv_aabbf_values(pright);
BEGIN
  RETURN a[1] <= b[4] AND b[1] <= a[4] AND a[2] <= b[5] AND b[2] <= a[5] AND a[3] <= b[6] AND b[3] <= a[6];
END $$;

CREATE OPERATOR ||@>|| (LEFTARG = bytea, RIGHTARG = bytea, FUNCTION = kv_aabbf_inside);
CREATE OPERATOR ||~~|| (LEFTARG = bytea, RIGHTARG = bytea, FUNCTION = kv_aabbf_overlaps, COMMUTATOR = ||~~||);

ALTER FUNCTION kv_float4_array_from_bytea(bytea) SET search_path FROM CURRENT;
ALTER FUNCTION kv_aabbf_values(bytea) SET search_path FROM CURRENT;
ALTER FUNCTION kv_aabbf_is_valid(bytea) SET search_path FROM CURRENT;
ALTER FUNCTION kv_aabbf_enlarge(bytea, float4) SET search_path FROM CURRENT;
ALTER FUNCTION kv_aabbf_inside(bytea, bytea) SET search_path FROM CURRENT;
ALTER FUNCTION kv_aabbf_overlaps(bytea, bytea) SET search_path FROM CURRENT;
