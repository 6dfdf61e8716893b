DELETE FROM "Directory"."Version";
INSERT INTO "Directory"."Version" (major,minor) VALUES (5,0);

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM "Directory"."Settings" WHERE name = 'clienthardwarereportlevel') THEN
    INSERT INTO "Directory"."Settings" (name, value) VALUES ('clienthardwarereportlevel', 'full');
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'DirectoryPrivate'
                 AND table_name = 'DaemonInfo' AND column_name = 'logerrorlevel') THEN
    ALTER TABLE "DirectoryPrivate"."DaemonInfo" ADD COLUMN logerrorlevel INTEGER NOT NULL DEFAULT 0;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'DirectoryPrivate'
                 AND table_name = 'Proxies' AND column_name = 'logerrorlevel') THEN
    ALTER TABLE "DirectoryPrivate"."Proxies" ADD COLUMN logerrorlevel INTEGER NOT NULL DEFAULT 0;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'DirectoryLogs'
                 AND table_name = 'UserAccessLog' AND column_name = 'infojson') THEN
    ALTER TABLE "DirectoryLogs"."UserAccessLog" ADD COLUMN infojson json;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'DirectoryPrivate'
                 AND table_name = 'ProxySources' AND column_name = 'sourceid') THEN
    ALTER TABLE "DirectoryPrivate"."ProxySources" ADD COLUMN sourceid BIGSERIAL NOT NULL PRIMARY KEY;
  END IF;
  -- A message without validfromts is valid now; validuntilts is when it goes.
  CREATE TABLE IF NOT EXISTS "DirectoryPrivate"."ClientMessages" (
    msgid BIGSERIAL NOT NULL PRIMARY KEY,
    json JSON NOT NULL DEFAULT '{}'::json,
    validfromts TIMESTAMP WITH TIME ZONE DEFAULT NULL,
    validuntilts TIMESTAMP WITH TIME ZONE NOT NULL DEFAULT now() + interval '12 hours');
  CREATE TABLE IF NOT EXISTS "DirectoryPrivate"."AssetLinks" (
    proxyidA BIGINT NOT NULL,
    proxyidB BIGINT NOT NULL,
    CONSTRAINT "AssetLinks_proxyid_check" CHECK (proxyidA <> proxyidB),
    CONSTRAINT "AssetLinks_proxyid_fkey" FOREIGN KEY (proxyidA)
      REFERENCES "DirectoryPrivate"."Proxies" (proxyid) ON DELETE CASCADE,
    CONSTRAINT "AssetLinks_proxysourceid_fkey" FOREIGN KEY (proxyidB)
      REFERENCES "DirectoryPrivate"."Proxies" (proxyid) ON DELETE CASCADE);
  IF EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'DirectoryLogs'
             AND table_name = 'UserAccessLog' AND column_name = 'userlogin') THEN
    UPDATE "DirectoryLogs"."UserAccessLog" SET infojson = json_build_object(
      'login', userlogin, 'buildid', buildid, 'projectid', projectid, 'action', action,
      'tmplogin', sessiontmplogin, 'informations', informations);
  END IF;
  ALTER TABLE "DirectoryPrivate"."ProxySources"
    DROP CONSTRAINT IF EXISTS "ProxySources_proxyidprojectid_check";
  ALTER TABLE "DirectoryPrivate"."ProxySources"
    DROP CONSTRAINT IF EXISTS "ProxySources_proxyidproxysourceidprojectid_check";
  ALTER TABLE "DirectoryPrivate"."ProxySources" ADD CONSTRAINT
    "ProxySources_proxyidproxysourceidprojectid_check" UNIQUE (proxyid, proxysourceid, projectid);
END
$$;

ALTER TABLE "DirectoryLogs"."UserAccessLog" DROP COLUMN IF EXISTS userlogin;
ALTER TABLE "DirectoryLogs"."UserAccessLog" DROP COLUMN IF EXISTS buildid;
ALTER TABLE "DirectoryLogs"."UserAccessLog" DROP COLUMN IF EXISTS projectid;
ALTER TABLE "DirectoryLogs"."UserAccessLog" DROP COLUMN IF EXISTS action;
ALTER TABLE "DirectoryLogs"."UserAccessLog" DROP COLUMN IF EXISTS sessiontmplogin;
ALTER TABLE "DirectoryLogs"."UserAccessLog" DROP COLUMN IF EXISTS informations;

CREATE OR REPLACE RULE "ClientMessages_insert" AS ON INSERT TO "DirectoryPrivate"."ClientMessages"
  DO NOTIFY "DbChangeChannel", 'I_Msg';

DROP VIEW IF EXISTS "Directory"."AssetLinks";
CREATE VIEW "Directory"."AssetLinks" AS
  SELECT p.proxyid, p.proxylabel, p.proxyrole, p.isdaemonrunning, p.isonline, p.isloginvalid,
         p.ishttponline, p.iscouchonline, p.isallversionvalid, p.iselasticonline,
         ARRAY(SELECT o.proxyid FROM "DirectoryPrivate"."ProxySources" s
                 JOIN "DirectoryPrivate"."Proxies" o
                   ON (s.proxyid = p.proxyid AND o.proxyid = s.proxysourceid)
                   OR (s.proxysourceid = p.proxyid AND o.proxyid = s.proxyid)
               ORDER BY o.proxyid) AS proxyprojectidlist,
         ARRAY(SELECT o.proxylabel FROM "DirectoryPrivate"."ProxySources" s
                 JOIN "DirectoryPrivate"."Proxies" o
                   ON (s.proxyid = p.proxyid AND o.proxyid = s.proxysourceid)
                   OR (s.proxysourceid = p.proxyid AND o.proxyid = s.proxyid)
               ORDER BY o.proxyid) AS proxyprojectlabellist,
         ARRAY(SELECT o.proxyid FROM "DirectoryPrivate"."AssetLinks" a
                 JOIN "DirectoryPrivate"."Proxies" o
                   ON (a.proxyidA = p.proxyid AND o.proxyid = a.proxyidB)
                   OR (a.proxyidB = p.proxyid AND o.proxyid = a.proxyidA)
               ORDER BY o.proxyid) AS proxyassetidlist,
         ARRAY(SELECT o.proxylabel FROM "DirectoryPrivate"."AssetLinks" a
                 JOIN "DirectoryPrivate"."Proxies" o
                   ON (a.proxyidA = p.proxyid AND o.proxyid = a.proxyidB)
                   OR (a.proxyidB = p.proxyid AND o.proxyid = a.proxyidA)
               ORDER BY o.proxyid) AS proxyassetslabellist
    FROM "DirectoryPrivate"."Proxies" p
   ORDER BY p.proxyid;

CREATE OR REPLACE FUNCTION "Directory".msgs_create(pjson text, pvalidfromoffsetsec integer,
                                                   pvaliduntiloffsetsec integer)
RETURNS BIGINT AS $$
DECLARE
  vId BIGINT;
BEGIN
  INSERT INTO "DirectoryPrivate"."ClientMessages" (json, validfromts, validuntilts)
    VALUES (pjson::json, now() + make_interval(secs => pvalidfromoffsetsec),
            now() + make_interval(secs => pvaliduntiloffsetsec))
    RETURNING msgid INTO vId;
  RETURN vId;
END
$$ LANGUAGE plpgsql;

CREATE OR REPLACE FUNCTION "Directory".msgs_remove(pmsgid bigint) RETURNS BOOLEAN AS $$
BEGIN
  DELETE FROM "DirectoryPrivate"."ClientMessages" WHERE msgid = pmsgid;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "DirectoryPrivate".msgs_updateandreturntable();
CREATE FUNCTION "DirectoryPrivate".msgs_updateandreturntable()
RETURNS SETOF "DirectoryPrivate"."ClientMessages" AS $$
BEGIN
  DELETE FROM "DirectoryPrivate"."ClientMessages" WHERE validuntilts < now();
  -- A message that became valid gets a new id, so that clients that saw the
  -- old ones notice it.
  UPDATE "DirectoryPrivate"."ClientMessages"
     SET msgid = nextval(pg_get_serial_sequence('"DirectoryPrivate"."ClientMessages"', 'msgid')),
         validfromts = NULL
   WHERE validfromts IS NOT NULL AND validfromts <= now();
  RETURN QUERY SELECT * FROM "DirectoryPrivate"."ClientMessages" WHERE validfromts IS NULL;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "DirectoryPrivate".get_asset_idx(bigint, bigint) CASCADE;
CREATE FUNCTION "DirectoryPrivate".get_asset_idx(a bigint, b bigint) RETURNS bigint[] AS $$
  SELECT ARRAY[LEAST(a, b), GREATEST(a, b)];
$$ LANGUAGE sql IMMUTABLE;
CREATE UNIQUE INDEX asset_idx ON "DirectoryPrivate"."AssetLinks"
  ("DirectoryPrivate".get_asset_idx(proxyidA, proxyidB));

CREATE OR REPLACE RULE "AssetLinks_insert" AS ON INSERT TO "DirectoryPrivate"."AssetLinks"
  DO NOTIFY "DbChangeChannel", 'I_AssetLinks';
CREATE OR REPLACE RULE "AssetLinks_update" AS ON UPDATE TO "DirectoryPrivate"."AssetLinks"
  DO NOTIFY "DbChangeChannel", 'U_AssetLinks';
CREATE OR REPLACE RULE "AssetLinks_delete" AS ON DELETE TO "DirectoryPrivate"."AssetLinks"
  DO NOTIFY "DbChangeChannel", 'D_AssetLinks';

CREATE OR REPLACE FUNCTION "Directory".assetlinks_createLink(pproxyidA bigint, pproxyidB bigint)
RETURNS BOOLEAN AS $$
BEGIN
  INSERT INTO "DirectoryPrivate"."AssetLinks" (proxyidA, proxyidB) VALUES (pproxyidA, pproxyidB);
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

CREATE OR REPLACE FUNCTION "Directory".assetlinks_removeLink(pproxyidA bigint, pproxyidB bigint)
RETURNS BOOLEAN AS $$
BEGIN
  DELETE FROM "DirectoryPrivate"."AssetLinks" WHERE proxyidA = pproxyidA AND proxyidB = pproxyidB;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP FUNCTION IF EXISTS "Directory".proxysources_removesource(bigint, text);
DROP FUNCTION IF EXISTS "Directory".proxysources_removesource(bigint, bigint, text);
CREATE FUNCTION "Directory".proxysources_removesource(pproxyid bigint, psourceid bigint,
                                                      pprojectid text)
RETURNS BOOLEAN AS $$
BEGIN
  DELETE FROM "DirectoryPrivate"."ProxySources"
   WHERE proxyid = pproxyid AND projectid = pprojectid AND proxysourceid = psourceid;
  RETURN TRUE;
END
$$ LANGUAGE plpgsql;

DROP TRIGGER IF EXISTS "ClientVersions" ON "DirectoryPrivate"."ClientVersions";
CREATE TRIGGER "ClientVersions"
  AFTER INSERT OR DELETE OR UPDATE OF applicationname, systemname, softwareversion,
        fullsoftwareversion, url
  ON "DirectoryPrivate"."ClientVersions"
  FOR EACH STATEMENT EXECUTE PROCEDURE "DirectoryPrivate".triggerProcedure('ClV');

GRANT USAGE ON SCHEMA "Directory", "DirectoryPrivate" TO directoryfrontendgroup;
GRANT ALL ON ALL TABLES IN SCHEMA "Directory", "DirectoryPrivate" TO directoryfrontendgroup;
GRANT ALL ON ALL SEQUENCES IN SCHEMA "Directory", "DirectoryPrivate" TO directoryfrontendgroup;
REVOKE ALL ON SCHEMA "DirectoryLogs" FROM public;
GRANT USAGE ON SCHEMA "DirectoryLogs" TO directoryfrontendgroup;
GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA "DirectoryLogs" TO directoryfrontendgroup;
GRANT ALL ON ALL SEQUENCES IN SCHEMA "DirectoryLogs" TO directoryfrontendgroup;
