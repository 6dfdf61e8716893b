-- The version table holds one row (without a rowid column up to 6.0).
UPDATE "Directory"."Version" SET major = 8, minor = 0;
-- The data session's longest duration joins the public settings.
ALTER TABLE "Directory"."SettingsPublic" DROP CONSTRAINT IF EXISTS "SettingsPublic_allowed_prop";
ALTER TABLE "Directory"."SettingsPublic" ADD CONSTRAINT "SettingsPublic_allowed_prop" CHECK (propname = ANY (ARRAY['auth_allowed_callback_urls', 'proxy_access_token_maxage_sec', 'client_hardwarereport', 'client_usagereport', 'directory_session_wait_for_auth_sec', 'directory_session_max_heartbeat_interval_sec', 'directory_session_max_duration_sec', 'directory_session_max_client_idle_duration_sec', 'data_session_max_heartbeat_interval_sec', 'data_session_max_duration_sec', 'max_dmu_rent_time_sec', 'max_token_offline_time_sec', 'verbose', 'webhook_url', 'webhook_report_interval_sec', 'sso_user_consent_interval_sec', 'directory_session_lock_on_ip']));
DELETE FROM "Directory"."SettingsPublic" WHERE propname = 'verbose';
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM "Directory"."SettingsPublic" WHERE propname = 'data_session_max_duration_sec') THEN
    INSERT INTO "Directory"."SettingsPublic" (propname, propvalue) VALUES ('data_session_max_duration_sec', '86400');
  END IF;
END $$;
-- Projects: a project's comment comes from its builds only when one has
-- one; of a project on several proxies the first non-empty properties.
DROP VIEW IF EXISTS "Directory"."Projects";
CREATE VIEW "Directory"."Projects" AS
WITH builds AS (
  SELECT projectid, proxyid, count(*) AS nbbuilds,
    count(*) FILTER (WHERE NOT (status = ANY (ARRAY[0, 1, 2, 3, 4, 5, 18, 20, 22, 27, 28]))) AS nbbuilds_errors,
    (array_agg(builddbcommentlight->>'projectcomment') FILTER (WHERE builddbcommentlight->>'projectcomment' IS NOT NULL))[1] AS projectcomment
  FROM "Directory"."ProxyBuilds" GROUP BY projectid, proxyid
), perproxy AS (
  SELECT COALESCE(g.projectid, b.projectid) AS projectid,
    CASE WHEN b.projectcomment IS NULL THEN COALESCE(g.properties::jsonb, '{}'::jsonb)
         ELSE COALESCE(g.properties::jsonb, '{}'::jsonb) || jsonb_build_object('projectcomment', b.projectcomment) END AS properties,
    g.projectstatus, g.lasterrormsg, p.label AS generatorlabel, b.nbbuilds_errors, b.nbbuilds, g.diskfootprint
  FROM "Directory"."GenerationProjects" g
  FULL JOIN builds b ON b.projectid = g.projectid AND b.proxyid = g.proxyid
  LEFT JOIN "Directory"."Proxies" p ON p.proxyid = g.proxyid
)
SELECT projectid,
  COALESCE((array_agg(properties) FILTER (WHERE properties != '{}'::jsonb))[1], '{}'::jsonb)::json AS properties,
  (array_agg(projectstatus) FILTER (WHERE projectstatus IS NOT NULL))[1] AS projectstatus,
  (array_agg(lasterrormsg) FILTER (WHERE lasterrormsg IS NOT NULL))[1] AS lasterrormsg,
  (array_agg(generatorlabel) FILTER (WHERE generatorlabel IS NOT NULL))[1] AS generatorlabel,
  COALESCE((array_agg(nbbuilds_errors) FILTER (WHERE nbbuilds_errors IS NOT NULL))[1], 0) AS nbbuilds_errors,
  COALESCE((array_agg(nbbuilds) FILTER (WHERE nbbuilds IS NOT NULL))[1], 0) AS nbbuilds,
  (array_agg(diskfootprint) FILTER (WHERE diskfootprint IS NOT NULL))[1] AS diskfootprint
FROM perproxy GROUP BY projectid;
-- The front end's role is made by the directory service's set-up, which
-- grants it its rights; a database migrated before that has none.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryfrontendgroup') THEN
    GRANT SELECT ON TABLE "Directory"."Projects" TO "directoryfrontendgroup";
  END IF;
END $$;
