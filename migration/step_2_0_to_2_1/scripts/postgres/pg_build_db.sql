DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM "ZeRirAro"."BuildProperties"
                 WHERE property_name = 'sourcemodelmirrorversion') THEN
    INSERT INTO "ZeRirAro"."BuildProperties" (property_name, property_value)
      VALUES ('sourcemodelmirrorversion', '0~00000000000000000000000000000000');
  END IF;
END
$$;

-- A run stopped after this script leaves the columns behind: the next run
-- must find them and go on.
ALTER TABLE "Metadata"."Parts" ADD COLUMN IF NOT EXISTS "docrev" integer NOT NULL DEFAULT 0;
ALTER TABLE "Metadata"."Links" ADD COLUMN IF NOT EXISTS "docrev" integer NOT NULL DEFAULT 0;

DROP FUNCTION IF EXISTS "Metadata".getCompleteIdCardFromPartInstanceId(integer, boolean);
-- The identity card of an instance: one row per instance from the root down
-- to it, with the metadata documents of its part and link, its attached
-- documents and, when asked and the part is annotated (bit 256), the
-- annotation views of the part.
CREATE FUNCTION "Metadata".getCompleteIdCardFromPartInstanceId(IN pinstanceid integer,
    IN pgetannotview boolean)
RETURNS TABLE (rInstanceId integer, rDepth smallint, rPartMd bytea, rLinkMd bytea, rPartMdId text,
               rLinkMdId text, rStatusBitField int2, rAnnotViewIds int4[], rAnnoViewNames text[],
               rAnnotsCount int4[], rAnnotsType int4[], rAnnotsRasters text[],
               rIsInstanceLeaf boolean, rAttachedDocs bytea[]) AS $$
DECLARE
  vSubLeafMin integer;
  vSubLeafMax integer;
  vDepth smallint;
  vLeaf boolean;
BEGIN
  SELECT subleafmin, subleafmax, depth INTO vSubLeafMin, vSubLeafMax, vDepth
    FROM "Metadata"."PartInstances" WHERE instanceid = pinstanceid;
  vLeaf := (vSubLeafMin = vSubLeafMax) AND (vSubLeafMin = pinstanceid);

  RETURN QUERY
  WITH chain AS MATERIALIZED (
    SELECT i.instanceid, i.depth, i.partid, i.statusbitfield, p.docid, l.linkname, d.attacheddocname
      FROM "Metadata"."PartInstances" AS i
      JOIN "Metadata"."Parts" AS p USING (partid)
      JOIN "Metadata"."Links" AS l USING (linkid)
      LEFT JOIN "Metadata"."PartInstances2AttachedDocuments" AS a USING (instanceid)
      LEFT JOIN "Metadata"."AttachedDocuments" AS d USING (attacheddocid)
     WHERE i.subleafmin <= vSubLeafMin AND vSubLeafMax <= i.subleafmax AND i.depth <= vDepth),
  wanted AS (
    SELECT array_agg(DISTINCT c.docid) FILTER (WHERE c.docid <> '') AS parts,
           array_agg(DISTINCT c.linkname) FILTER (WHERE c.linkname <> '') AS links,
           array_agg(DISTINCT c.attacheddocname) FILTER (WHERE c.attacheddocname <> '') AS attached
      FROM chain AS c),
  documents AS MATERIALIZED (
    SELECT e.docid, e.doctype, e.doccontent FROM "Metadata".elasticsearch AS e, wanted AS w
     WHERE (e.doctype = 'partmetadata' AND e.docid = ANY(w.parts))
        OR (e.doctype = 'linkmetadata' AND e.docid = ANY(w.links))
        OR (e.doctype = 'attacheddocument' AND e.docid = ANY(w.attached))),
  instances AS (
    SELECT DISTINCT c.instanceid, c.depth, c.partid, c.statusbitfield, c.docid, c.linkname
      FROM chain AS c)
  SELECT i.instanceid, i.depth,
         (SELECT m.doccontent FROM documents AS m
           WHERE m.doctype = 'partmetadata' AND m.docid = i.docid LIMIT 1),
         (SELECT m.doccontent FROM documents AS m
           WHERE m.doctype = 'linkmetadata' AND m.docid = i.linkname LIMIT 1),
         i.docid, i.linkname, i.statusbitfield,
         views.ids, views.names, views.counts, views.types, views.rasters,
         vLeaf,
         ARRAY(SELECT m.doccontent FROM chain AS c
                 JOIN documents AS m ON m.doctype = 'attacheddocument' AND m.docid = c.attacheddocname
                WHERE c.instanceid = i.instanceid AND m.doccontent IS NOT NULL
                ORDER BY c.attacheddocname)
    FROM instances AS i
    LEFT JOIN LATERAL (
      SELECT array_agg(v.annotationviewid ORDER BY v.annotationviewid) AS ids,
             array_agg(v.viewname ORDER BY v.annotationviewid) AS names,
             array_agg(v.annotationcount ORDER BY v.annotationviewid) AS counts,
             array_agg(v.typeid ORDER BY v.annotationviewid) AS types,
             array_agg(v.usedrasters::text ORDER BY v.annotationviewid) AS rasters
        FROM "Metadata"."AnnotationDoc2Part" AS a
        LEFT JOIN "Metadata"."AnnotationViews" AS v USING (annotationdocid)
        LEFT JOIN "Metadata"."AnnotationViewTypes" AS t USING (typeid)
       WHERE pgetannotview AND (i.statusbitfield & 256) <> 0 AND a.partid = i.partid) AS views ON true
   ORDER BY i.depth;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Metadata".searchInMetadata(text, text, integer, int8, int8, boolean);
-- The parts a search finds, in the search engine's order, within the ranges
-- to keep (the configuration's, or the visibility's when the results are
-- limited to it), at most limitcount of them when limitcount > 0; then one
-- row holding the geometric instances of the leaves of every part found.
-- The session id names a schema of the search path: anything but a braced
-- lower-case GUID is refused before it reaches one.
CREATE FUNCTION "Metadata".searchInMetadata(sessionid text, pelasticsearchquery text,
    limitcount integer, visibilityctxid int8, confctxid int8, plimitresultstovisibilityctx boolean)
RETURNS TABLE (rpartid int4, rpartnumber text, rscore real, rdoccontent bytea,
               rinvisibilityctx boolean, rallgeomidsmixarray int4[]) AS $$
DECLARE
  vVisibility int4[];
  vKeep int4[];
  vLeaves int4[];
  vMaxGeometry int4;
  vResult record;
  vPartId int4;
  vKept integer := 0;
  vParts int4[] := '{}';
BEGIN
  IF sessionid IS NULL
     OR sessionid !~ '^\{[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}\}$' THEN
    RAISE EXCEPTION 'Sql injection detected';
  END IF;
  PERFORM set_config('search_path', quote_ident('UserData_' || sessionid) || ', public', true);

  SELECT partrangecache INTO vVisibility FROM "VisibilityCtx" WHERE ctxid = visibilityctxid;
  IF vVisibility IS NULL THEN
    RAISE EXCEPTION 'Need a valid filter context';
  END IF;
  IF plimitresultstovisibilityctx THEN
    vKeep := vVisibility;
    SELECT partinstancesleavesrangecache INTO vLeaves FROM "VisibilityCtx"
     WHERE ctxid = visibilityctxid;
  ELSE
    SELECT partrangecache, partinstancesleavesrangecache INTO vKeep, vLeaves
      FROM "ConfCtx" WHERE ctxid = confctxid;
    IF vKeep IS NULL THEN
      RAISE EXCEPTION 'Need a valid conf context';
    END IF;
  END IF;
  IF coalesce(cardinality(vKeep), 0) = 0 THEN
    RETURN;
  END IF;

  -- No join: the rows come in the search engine's order. Every result
  -- within the ranges counts for the last row, beyond the limit too.
  FOR vResult IN SELECT s.docid, s.score, s.doccontent FROM "Metadata".elasticsearchscroll AS s
                  WHERE s.query = pelasticsearchquery AND s.doctype = 'partmetadata'
  LOOP
    SELECT p.partid INTO vPartId FROM "Metadata"."Parts" AS p WHERE p.docid = vResult.docid;
    CONTINUE WHEN vPartId IS NULL OR NOT (vPartId ^@> vKeep);
    vParts := vParts || vPartId;
    CONTINUE WHEN limitcount > 0 AND vKept >= limitcount;
    rpartid := vPartId;
    rpartnumber := vResult.docid;
    rscore := vResult.score;
    rdoccontent := vResult.doccontent;
    rinvisibilityctx := vPartId ^@> vVisibility;
    rallgeomidsmixarray := NULL;
    RETURN NEXT;
    vKept := vKept + 1;
  END LOOP;

  SELECT coalesce(max(geometryinstanceid), 0) + 1 INTO vMaxGeometry
    FROM "Metadata"."PartInstancesLeaves";
  rpartid := NULL;
  rpartnumber := NULL;
  rscore := NULL;
  rdoccontent := NULL;
  rinvisibilityctx := NULL;
  SELECT kv_int4tomixarray_agg_optimized(l.geometryinstanceid, vMaxGeometry)
    INTO rallgeomidsmixarray
    FROM "Metadata"."PartInstancesLeaves" AS l
   WHERE l.instanceid ^@> kv_int4range_intersection(vLeaves,
           (SELECT kv_int4range_agg(i.subleafmin, i.subleafmax) FROM "Metadata"."PartInstances" AS i
             WHERE i.partid = ANY(vParts) AND i.subleafmin <> 0));
  RETURN NEXT;
END
$$ LANGUAGE plpgsql;
