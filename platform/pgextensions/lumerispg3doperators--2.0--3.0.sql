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
