-- The directory database's schemas at version 8.0: single-sign-on users,
-- teams and tags, the proxies with their sources and builds, the settings
-- and the logs. Run as one text: it applies wholly or not at all. The
-- version row is written by the directory version script.
CREATE EXTENSION IF NOT EXISTS "uuid-ossp";
DROP SCHEMA IF EXISTS "Directory" CASCADE;
CREATE SCHEMA "Directory";
REVOKE ALL ON SCHEMA "Directory" FROM public;
DROP SCHEMA IF EXISTS "DirectoryLogs" CASCADE;
CREATE SCHEMA "DirectoryLogs";
REVOKE ALL ON SCHEMA "DirectoryLogs" FROM public;

CREATE FUNCTION "Directory".triggerProcedure() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('DbChangeChannel', TG_ARGV[0]);
  RETURN NULL;
END $$;

CREATE FUNCTION "Directory".triggerLogUsersProcedure() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  info text;
BEGIN
  IF TG_OP = 'INSERT' THEN
    info := 'create user ' || NEW.oidcsub || CASE WHEN NEW.enabled THEN ', enabled' ELSE ', disabled' END
            || ', with tags ' || NEW.tags::text;
  ELSIF TG_OP = 'DELETE' THEN
    info := 'delete user ' || OLD.oidcsub;
  ELSE
    info := OLD.oidcsub;
    IF NEW.enabled IS DISTINCT FROM OLD.enabled THEN
      info := info || CASE WHEN NEW.enabled THEN ', enabled' ELSE ', disabled' END;
    END IF;
    IF NEW.oidcsub IS DISTINCT FROM OLD.oidcsub THEN
      info := info || ', renamed to ' || NEW.oidcsub;
    END IF;
    IF NEW.tags IS DISTINCT FROM OLD.tags THEN
      info := info || ', tags changed from ' || OLD.tags::text || ' to ' || NEW.tags::text;
    END IF;
  END IF;
  INSERT INTO "DirectoryLogs"."DirectoryChangesLog" (action, informations) VALUES ('Users', info);
  RETURN NULL;
END $$;

CREATE FUNCTION "Directory".triggerLogTeamsProcedure() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  info text;
BEGIN
  IF TG_OP = 'INSERT' THEN
    info := 'create team ' || NEW.teamname || ', with tags ' || NEW.tags::text;
  ELSIF TG_OP = 'DELETE' THEN
    info := 'delete team ' || OLD.teamname;
  ELSE
    IF NEW.teamname IS NOT DISTINCT FROM OLD.teamname AND NEW.tags IS NOT DISTINCT FROM OLD.tags THEN
      RETURN NULL;
    END IF;
    info := OLD.teamname;
    IF NEW.teamname IS DISTINCT FROM OLD.teamname THEN
      info := info || ', renamed to ' || NEW.teamname;
    END IF;
    IF NEW.tags IS DISTINCT FROM OLD.tags THEN
      info := info || ', tags changed from ' || OLD.tags::text || ' to ' || NEW.tags::text;
    END IF;
  END IF;
  INSERT INTO "DirectoryLogs"."DirectoryChangesLog" (action, informations) VALUES ('Teams', info);
  RETURN NULL;
END $$;

CREATE FUNCTION "Directory".triggerLogTeamUsersProcedure() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  memberuser text;
  memberteam text;
  info text;
BEGIN
  IF TG_OP = 'DELETE' THEN
    memberuser := OLD.oidcsub;
    memberteam := OLD.teamname;
  ELSE
    memberuser := NEW.oidcsub;
    memberteam := NEW.teamname;
  END IF;
  -- A membership that goes with its user or its team is not logged.
  IF NOT EXISTS (SELECT 1 FROM "Directory"."Users" WHERE oidcsub = memberuser)
     OR NOT EXISTS (SELECT 1 FROM "Directory"."Teams" WHERE teamname = memberteam) THEN
    RETURN NULL;
  END IF;
  IF TG_OP = 'DELETE' THEN
    info := 'remove user ''' || memberuser || ''' from team ''' || memberteam || '''';
  ELSE
    info := 'add user ''' || memberuser || ''' to team ''' || memberteam || '''';
  END IF;
  INSERT INTO "DirectoryLogs"."DirectoryChangesLog" (action, informations) VALUES ('TeamsUsers', info);
  RETURN NULL;
END $$;

CREATE FUNCTION "Directory".triggerLogProxiesProcedure() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  info text;
BEGIN
  IF TG_OP = 'DELETE' THEN
    info := 'delete proxy ' || OLD.label;
  ELSE
    IF TG_OP = 'INSERT' THEN
      info := 'create proxy ' || NEW.label;
    ELSE
      info := 'update proxy ' || OLD.label;
      IF NEW.label IS DISTINCT FROM OLD.label THEN
        info := info || ' new label ' || NEW.label;
      END IF;
    END IF;
    info := info || ', ' || NEW.url || ', ' || NEW.portpg::text || ', ' || NEW.login || ', '
            || NEW.portcouch::text || ', ' || NEW.porthttp::text || ', ' || NEW.portelasticsearch::text
            || ', ' || NEW.tags::text || ', ' || NEW.acceptnewconnections::text;
    IF NEW.clientmessage IS NOT NULL THEN
      info := info || ', ' || NEW.clientmessage::text;
    END IF;
  END IF;
  INSERT INTO "DirectoryLogs"."DirectoryChangesLog" (action, informations) VALUES ('Proxies', info);
  RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION "Directory".get_tags_of_namespace(pTags _text, pNamespace text)
RETURNS _text LANGUAGE sql IMMUTABLE AS $$
  SELECT COALESCE(array_agg(substr(tag, length(pNamespace) + 2) ORDER BY position), '{}')
  FROM unnest(pTags) WITH ORDINALITY AS tags(tag, position)
  WHERE left(tag, length(pNamespace) + 1) = pNamespace || ':'
$$;

CREATE OR REPLACE FUNCTION "Directory".array_unique_merge_sort(arr1 _text, arr2 _text)
RETURNS _text LANGUAGE sql IMMUTABLE AS $$
  SELECT COALESCE(array_agg(tag ORDER BY tag), '{}')
  FROM (SELECT DISTINCT tag COLLATE "C" AS tag
        FROM unnest(COALESCE(arr1, '{}') || COALESCE(arr2, '{}')) AS tags(tag)) AS distincttags
$$;

DROP AGGREGATE IF EXISTS array_merge_agg(_text);
CREATE AGGREGATE array_merge_agg(_text) (
  SFUNC = "Directory".array_unique_merge_sort, STYPE = _text, INITCOND = '{}');

-- A partition of the activity report. The name is checked before it is
-- used, and quoted where it is.
CREATE OR REPLACE FUNCTION "Directory".ensureActivityReportSubTableExists(pTableName TEXT, pIdMin int8, pIdMax int8)
RETURNS BOOLEAN LANGUAGE plpgsql AS $$
BEGIN
  IF pTableName IS NULL OR NOT (pTableName SIMILAR TO '[a-zA-Z0-9_]+') THEN
    RAISE EXCEPTION 'Invalid table name';
  END IF;
  IF EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = 'DirectoryLogs' AND table_name = pTableName) THEN
    RETURN TRUE;
  END IF;
  EXECUTE format('CREATE TABLE "DirectoryLogs".%I (CHECK (entryid BETWEEN %L AND %L)) INHERITS ("DirectoryLogs"."ActivityReport")',
                 pTableName, pIdMin, pIdMax);
  EXECUTE format('CREATE INDEX %I ON "DirectoryLogs".%I USING btree (ts)', pTableName || '_ts_btree', pTableName);
  EXECUTE format('CREATE INDEX %I ON "DirectoryLogs".%I USING btree (entryid)', pTableName || '_entryid_btree', pTableName);
  -- The front end's role exists once the directory service has made it.
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryfrontendgroup') THEN
    EXECUTE format('GRANT SELECT, INSERT ON TABLE "DirectoryLogs".%I TO "directoryfrontendgroup"', pTableName);
  END IF;
  RETURN TRUE;
END $$;

CREATE TABLE "Directory"."Users" (
  oidcsub TEXT NOT NULL PRIMARY KEY UNIQUE CHECK (length(oidcsub) > 0),
  enabled BOOLEAN NOT NULL DEFAULT FALSE,
  tags TEXT[] COLLATE "C" NOT NULL DEFAULT '{}',
  frontendaccess BOOLEAN NOT NULL DEFAULT false,
  userinfo JSON NOT NULL DEFAULT '{}',
  connectioninfo JSON NOT NULL DEFAULT '{}',
  lastloginwithoutsso TIMESTAMP DEFAULT NULL,
  ssotoken TEXT DEFAULT NULL);

CREATE TABLE "Directory"."Teams" (
  teamname TEXT NOT NULL PRIMARY KEY,
  tags TEXT[] COLLATE "C" NOT NULL DEFAULT '{}',
  teamuuid TEXT NOT NULL UNIQUE DEFAULT replace(gen_random_uuid()::text, '-', ''),
  CONSTRAINT "Team_teamname_check" CHECK (length(teamname) >= 1),
  CONSTRAINT "Team_teamname_char_check" CHECK (teamname SIMILAR TO '[a-zA-Z0-9_\-\. ]+'));

CREATE TABLE "Directory"."TeamsUsers" (
  teamname TEXT NOT NULL,
  oidcsub TEXT NOT NULL,
  CONSTRAINT "TeamsUsers_teamuser_check" UNIQUE (teamname, oidcsub),
  CONSTRAINT "TeamsUsers_teamid_fkey" FOREIGN KEY (teamname) REFERENCES "Directory"."Teams" (teamname) ON DELETE CASCADE,
  CONSTRAINT "TeamsUsers_oidcsub_fkey" FOREIGN KEY (oidcsub) REFERENCES "Directory"."Users" (oidcsub) ON DELETE CASCADE);

CREATE TABLE "Directory"."Proxies" (
  proxyid BIGSERIAL NOT NULL PRIMARY KEY,
  url TEXT NOT NULL,
  portpg INTEGER NOT NULL,
  portcouch INTEGER NOT NULL DEFAULT 0,
  porthttp INTEGER NOT NULL DEFAULT 0,
  portelasticsearch INTEGER NOT NULL DEFAULT 0,
  login TEXT NOT NULL,
  passwordciphered BYTEA NOT NULL,
  label TEXT NOT NULL UNIQUE DEFAULT '',
  tags TEXT[] NOT NULL DEFAULT '{}',
  acceptnewconnections BOOLEAN NOT NULL DEFAULT TRUE,
  clientmessage JSON DEFAULT NULL,
  proxyinfo JSON NOT NULL DEFAULT '{}',
  activeconnections INTEGER NOT NULL DEFAULT 0,
  hardwareinfo TEXT NOT NULL DEFAULT '{}',
  CONSTRAINT "Proxies_urlport_check" UNIQUE (url, portpg),
  CONSTRAINT "Proxies_urllength" CHECK (length(url) >= 1),
  CONSTRAINT "Proxies_loginlength_check" CHECK (length(login) >= 1));
CREATE INDEX "Proxies_tags_gin" ON "Directory"."Proxies" USING gin (tags);

CREATE TABLE "Directory"."ProxiesPrivateInfo" (
  proxyid BIGSERIAL NOT NULL PRIMARY KEY,
  proxyruntimesecret TEXT NOT NULL DEFAULT '',
  CONSTRAINT "ProxiesPrivateInfo_proxyid_fkey" FOREIGN KEY (proxyid) REFERENCES "Directory"."Proxies" (proxyid) ON DELETE CASCADE);

CREATE TABLE "Directory"."Events" (
  eventid BIGSERIAL NOT NULL PRIMARY KEY,
  eventdata TEXT NOT NULL,
  CONSTRAINT "Events_datalength" CHECK (length(eventdata) >= 1));
CREATE RULE "Events_insert" AS ON INSERT TO "Directory"."Events" DO ALSO NOTIFY "DbChangeChannel", 'Evt';

CREATE TABLE "Directory"."GenerationProjects" (
  proxyid BIGINT NOT NULL,
  projectid TEXT NOT NULL,
  projectstatus INTEGER NOT NULL DEFAULT 0,
  properties JSON NOT NULL DEFAULT '{}',
  lasterrormsg TEXT NOT NULL DEFAULT '',
  diskfootprint BIGINT NOT NULL DEFAULT 0,
  CONSTRAINT "GenerationProjects_proxyid_fkey" FOREIGN KEY (proxyid) REFERENCES "Directory"."Proxies" (proxyid) ON DELETE CASCADE,
  CONSTRAINT "GenerationProjects_unique" UNIQUE (proxyid, projectid));

CREATE TABLE "Directory"."ProxySources" (
  sourceid BIGSERIAL NOT NULL PRIMARY KEY,
  proxydstid BIGINT NOT NULL,
  proxysrcid BIGINT NOT NULL,
  sourcetype TEXT NOT NULL CHECK (sourcetype IN ('metadata', 'asset')),
  sourcedescriptor TEXT NOT NULL CHECK (sourcedescriptor != ''),
  tags TEXT[] NOT NULL DEFAULT '{}',
  CONSTRAINT "ProxySources_noautosrc_check" CHECK (proxydstid != proxysrcid),
  CONSTRAINT "ProxySources_sourcedescriptor_key" UNIQUE (sourcedescriptor),
  CONSTRAINT "ProxySources_proxydstid_fkey" FOREIGN KEY (proxydstid) REFERENCES "Directory"."Proxies" (proxyid) ON DELETE CASCADE,
  CONSTRAINT "ProxySources_proxysrcid_fkey" FOREIGN KEY (proxysrcid) REFERENCES "Directory"."Proxies" (proxyid) ON DELETE CASCADE);

CREATE TABLE "Directory"."ProxyBuilds" (
  proxyid BIGINT NOT NULL,
  buildid TEXT NOT NULL,
  projectid TEXT NOT NULL,
  builddbcommentlight JSON NOT NULL DEFAULT '{}',
  status INTEGER NOT NULL,
  statustimestamp TEXT NOT NULL DEFAULT '',
  packstatus INTEGER NOT NULL,
  haswebdata BOOLEAN NOT NULL DEFAULT FALSE,
  errorlog TEXT NOT NULL DEFAULT '',
  tags TEXT[] NOT NULL DEFAULT '{}',
  CONSTRAINT "ProxyBuilds_proxyid_fkey" FOREIGN KEY (proxyid) REFERENCES "Directory"."Proxies" (proxyid) ON DELETE CASCADE,
  CONSTRAINT "ProxyBuilds_unique_check" UNIQUE (proxyid, buildid));
CREATE INDEX "ProxyBuilds_tags_gin" ON "Directory"."ProxyBuilds" USING gin (tags);

CREATE TABLE "Directory"."ProxyProjectDbsInfo" (
  proxyid BIGINT NOT NULL,
  projectid TEXT NOT NULL,
  dbtype TEXT NOT NULL,
  isdbavailable BOOLEAN NOT NULL,
  CONSTRAINT "ProxyProjectDbsInfo_proxyid_fkey" FOREIGN KEY (proxyid) REFERENCES "Directory"."Proxies" (proxyid) ON DELETE CASCADE,
  CONSTRAINT "ProxyProjectDbsInfo_unique_check" UNIQUE (proxyid, projectid, dbtype));

CREATE TABLE "Directory"."DaemonInfo" (
  keyid INTEGER NOT NULL DEFAULT 1 PRIMARY KEY,
  starttick timestamp NOT NULL,
  lasttick timestamp NOT NULL,
  daemonruntimesecret TEXT NOT NULL,
  softwareversion TEXT NOT NULL DEFAULT '',
  hardwareinfo TEXT NOT NULL DEFAULT '',
  daemonversion TEXT NOT NULL DEFAULT '',
  CONSTRAINT "DaemonInfo_singlerow" CHECK (keyid = 1));

CREATE TABLE "Directory"."ClientVersions" (
  keyid INTEGER NOT NULL DEFAULT 1 UNIQUE,
  softwareversion TEXT NOT NULL DEFAULT '',
  fullsoftwareversion TEXT NOT NULL DEFAULT '',
  url TEXT NOT NULL DEFAULT '',
  CONSTRAINT "keyid" CHECK (keyid = 1));

CREATE TRIGGER "Users" AFTER INSERT OR DELETE OR UPDATE OF oidcsub, enabled, tags ON "Directory"."Users"
  FOR EACH STATEMENT EXECUTE PROCEDURE "Directory".triggerProcedure('User');
CREATE TRIGGER "Users_log" AFTER INSERT OR DELETE OR UPDATE OF oidcsub, enabled, tags ON "Directory"."Users"
  FOR EACH ROW EXECUTE PROCEDURE "Directory".triggerLogUsersProcedure();
CREATE TRIGGER "TeamsUsers" AFTER INSERT OR DELETE OR UPDATE OF teamname, oidcsub ON "Directory"."TeamsUsers"
  FOR EACH STATEMENT EXECUTE PROCEDURE "Directory".triggerProcedure('TeamUser');
CREATE TRIGGER "TeamsUsers_log" AFTER INSERT OR DELETE ON "Directory"."TeamsUsers"
  FOR EACH ROW EXECUTE PROCEDURE "Directory".triggerLogTeamUsersProcedure();
CREATE TRIGGER "Teams" AFTER INSERT OR DELETE OR UPDATE OF teamname, tags ON "Directory"."Teams"
  FOR EACH STATEMENT EXECUTE PROCEDURE "Directory".triggerProcedure('Team');
CREATE TRIGGER "Teams_log" AFTER INSERT OR DELETE OR UPDATE OF teamname, tags ON "Directory"."Teams"
  FOR EACH ROW EXECUTE PROCEDURE "Directory".triggerLogTeamsProcedure();
CREATE TRIGGER "Proxies" AFTER INSERT OR DELETE OR UPDATE OF url, portpg, portcouch, porthttp, portelasticsearch,
  login, passwordciphered, tags, acceptnewconnections, clientmessage ON "Directory"."Proxies"
  FOR EACH STATEMENT EXECUTE PROCEDURE "Directory".triggerProcedure('Prox');
CREATE TRIGGER "Proxies_log" AFTER INSERT OR DELETE OR UPDATE OF url, portpg, portcouch, porthttp, portelasticsearch,
  login, passwordciphered, tags, acceptnewconnections, clientmessage, label ON "Directory"."Proxies"
  FOR EACH ROW EXECUTE PROCEDURE "Directory".triggerLogProxiesProcedure();
CREATE TRIGGER "ProxySources" AFTER INSERT OR DELETE OR UPDATE OF proxydstid, proxysrcid, sourcetype, tags ON "Directory"."ProxySources"
  FOR EACH STATEMENT EXECUTE PROCEDURE "Directory".triggerProcedure('Prox');
CREATE TRIGGER "ClientVersions" AFTER INSERT OR DELETE OR UPDATE OF softwareversion, fullsoftwareversion, url ON "Directory"."ClientVersions"
  FOR EACH STATEMENT EXECUTE PROCEDURE "Directory".triggerProcedure('ClV');

CREATE TABLE "DirectoryLogs"."ActivityReport" (
  entryid BIGINT NOT NULL DEFAULT 0,
  data text NOT NULL DEFAULT '{}',
  signature text NOT NULL CHECK (length(signature) > 0),
  ts timestamp without time zone NOT NULL,
  hwhash text DEFAULT NULL,
  usagehash text DEFAULT NULL);
CREATE TABLE "DirectoryLogs"."ClientHwReport" (hwhash text NOT NULL PRIMARY KEY, data text NOT NULL);
CREATE TABLE "DirectoryLogs"."ClientUsageReport" (usagehash text NOT NULL PRIMARY KEY, data text NOT NULL);
CREATE TABLE "DirectoryLogs"."AuthorizationRequestLog" (
  entryid BIGSERIAL NOT NULL, data text NOT NULL, ts timestamp NOT NULL DEFAULT now());
CREATE TABLE "DirectoryLogs"."DirectoryChangesLog" (
  entryid BIGSERIAL NOT NULL, ts timestamp NOT NULL DEFAULT now(), action text NOT NULL, informations text NOT NULL);
CREATE TABLE "DirectoryLogs"."PerfMonitor" (statname text NOT NULL PRIMARY KEY, csvvalue text NOT NULL DEFAULT '');

CREATE TABLE "Directory"."Settings" (propname TEXT NOT NULL, propvalue TEXT NOT NULL);
CREATE TABLE "Directory"."SettingsPrivate" (
  propmin INTEGER, propmax INTEGER, proptype text, propcomment text,
  PRIMARY KEY (propname),
  CONSTRAINT "SettingsPrivate_allowed_prop" CHECK (propname = ANY (ARRAY['daemonuuid', 'directoryurl_validity_minute', 'proxies_connection_timeout_sec', 'proxies_refresh_rate_sec', 'proxy_source_refresh_rate_minute', 'proxy_source_validity_sec'])))
  INHERITS ("Directory"."Settings");
CREATE TABLE "Directory"."SettingsPublic" (
  propmin INTEGER, propmax INTEGER, proptype text, propcomment text,
  PRIMARY KEY (propname),
  CONSTRAINT "SettingsPublic_allowed_prop" CHECK (propname = ANY (ARRAY['auth_allowed_callback_urls', 'proxy_access_token_maxage_sec', 'client_hardwarereport', 'client_usagereport', 'directory_session_wait_for_auth_sec', 'directory_session_max_heartbeat_interval_sec', 'directory_session_max_duration_sec', 'directory_session_max_client_idle_duration_sec', 'data_session_max_heartbeat_interval_sec', 'data_session_max_duration_sec', 'max_dmu_rent_time_sec', 'max_token_offline_time_sec', 'verbose', 'webhook_url', 'webhook_report_interval_sec', 'sso_user_consent_interval_sec', 'directory_session_lock_on_ip'])))
  INHERITS ("Directory"."Settings");
CREATE RULE "SettingsChange_insert" AS ON INSERT TO "Directory"."Settings" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_update" AS ON UPDATE TO "Directory"."Settings" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_delete" AS ON DELETE TO "Directory"."Settings" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_insert" AS ON INSERT TO "Directory"."SettingsPrivate" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_update" AS ON UPDATE TO "Directory"."SettingsPrivate" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_delete" AS ON DELETE TO "Directory"."SettingsPrivate" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_insert" AS ON INSERT TO "Directory"."SettingsPublic" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_update" AS ON UPDATE TO "Directory"."SettingsPublic" DO ALSO NOTIFY "DbChangeChannel", 'Settings';
CREATE RULE "SettingsChange_delete" AS ON DELETE TO "Directory"."SettingsPublic" DO ALSO NOTIFY "DbChangeChannel", 'Settings';

-- The seeded settings.
INSERT INTO "Directory"."SettingsPrivate" (propname, propvalue) VALUES
  ('daemonuuid', replace(uuid_generate_v4()::text, '-', '')),
  ('directoryurl_validity_minute', '1440'),
  ('proxies_connection_timeout_sec', '2'),
  ('proxies_refresh_rate_sec', '600'),
  ('proxy_source_refresh_rate_minute', '240'),
  ('proxy_source_validity_sec', '14400');
INSERT INTO "Directory"."SettingsPublic" (propname, propvalue) VALUES
  ('auth_allowed_callback_urls', ''),
  ('proxy_access_token_maxage_sec', '300'),
  ('client_hardwarereport', 'true'),
  ('client_usagereport', 'true'),
  ('directory_session_wait_for_auth_sec', '300'),
  ('directory_session_max_heartbeat_interval_sec', '3600'),
  ('directory_session_max_duration_sec', '86400'),
  ('directory_session_max_client_idle_duration_sec', '7200'),
  ('data_session_max_heartbeat_interval_sec', '1800'),
  ('data_session_max_duration_sec', '86400'),
  ('max_dmu_rent_time_sec', '604800'),
  ('max_token_offline_time_sec', '604800'),
  ('webhook_url', ''),
  ('webhook_report_interval_sec', '300'),
  ('sso_user_consent_interval_sec', '86400'),
  ('directory_session_lock_on_ip', 'true');

-- The builds a user may open, grouped by proxy: a first row of the user's
-- tags and teams, then one row per proxy.
DROP FUNCTION IF EXISTS "Directory".list_allowed_builds(TEXT, TEXT);
CREATE FUNCTION "Directory".list_allowed_builds(pOidcSub TEXT, pBuildIdFilter TEXT)
RETURNS TABLE(ruserinfo json, rproxyinfo json, rproxyruntimesecret TEXT, rbuildinfo _TEXT, rperproxyinfo _TEXT)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  userenabled boolean;
  alltags text[];
  userteams json;
  connecttags text[];
  viewtags text[];
  downloadtags text[];
BEGIN
  SELECT u.enabled,
         "Directory".array_unique_merge_sort(u.tags,
           (SELECT array_merge_agg(t.tags) FROM "Directory"."TeamsUsers" m
            JOIN "Directory"."Teams" t ON t.teamname = m.teamname WHERE m.oidcsub = u.oidcsub)),
         COALESCE((SELECT json_object_agg(t.teamname, t.teamuuid) FROM "Directory"."TeamsUsers" m
                   JOIN "Directory"."Teams" t ON t.teamname = m.teamname WHERE m.oidcsub = u.oidcsub), '{}'::json)
    INTO userenabled, alltags, userteams
    FROM "Directory"."Users" u WHERE u.oidcsub = pOidcSub;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  connecttags := "Directory".get_tags_of_namespace(alltags, 'connect');
  viewtags := "Directory".get_tags_of_namespace(alltags, 'view');
  downloadtags := "Directory".get_tags_of_namespace(alltags, 'download');
  ruserinfo := json_build_object('tags', alltags, 'teams', userteams);
  RETURN NEXT;
  IF NOT userenabled OR cardinality(viewtags) = 0 THEN
    RETURN;
  END IF;
  RETURN QUERY
    SELECT NULL::json,
           json_build_object('label', p.label, 'url', p.url, 'portpg', p.portpg, 'portcouch', p.portcouch,
                             'porthttp', p.porthttp, 'portelasticsearch', p.portelasticsearch,
                             'couchserverpath', p.proxyinfo->'couchserverpath',
                             'elasticsearchserverpath', p.proxyinfo->'elasticsearchserverpath',
                             'fileserverpath', p.proxyinfo->'fileserverpath'),
           COALESCE(s.proxyruntimesecret, ''),
           array_agg(b.builddbcommentlight::text),
           array_agg(json_build_object('haspack', b.packstatus = 1, 'hasweb', b.haswebdata,
                                       'download', downloadtags @> b.tags)::text)
    FROM "Directory"."Proxies" p
    JOIN "Directory"."ProxyBuilds" b ON b.proxyid = p.proxyid
    LEFT JOIN "Directory"."ProxiesPrivateInfo" s ON s.proxyid = p.proxyid
    WHERE connecttags @> p.tags AND viewtags @> b.tags AND cardinality(b.tags) > 0
      AND (p.proxyinfo->>'acceptuserconnection') = 'true' AND p.acceptnewconnections
      AND b.status = 5 AND (pBuildIdFilter IS NULL OR b.buildid = pBuildIdFilter)
    GROUP BY p.proxyid, s.proxyruntimesecret, p.activeconnections
    ORDER BY p.activeconnections ASC;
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

DROP VIEW IF EXISTS "Directory"."UsersView";
CREATE VIEW "Directory"."UsersView" AS
  SELECT u.oidcsub, u.enabled, u.frontendaccess, u.tags, u.userinfo,
         array_remove(array_agg(m.teamname), NULL) AS teams
  FROM "Directory"."Users" u LEFT JOIN "Directory"."TeamsUsers" m ON m.oidcsub = u.oidcsub
  GROUP BY u.oidcsub;

DROP VIEW IF EXISTS "Directory"."Tags";
CREATE VIEW "Directory"."Tags" AS
  SELECT tags, applicability FROM (
    SELECT unnest(tags)::text AS tags, 'P'::text AS applicability FROM "Directory"."Proxies"
    UNION SELECT unnest(tags)::text, 'B' FROM "Directory"."ProxyBuilds"
    UNION SELECT unnest(tags)::text, 'U' FROM "Directory"."Users"
    UNION SELECT unnest(tags)::text, 'U' FROM "Directory"."Teams") AS alltags
  ORDER BY tags;

DROP VIEW IF EXISTS "Directory"."ProxiesView";
CREATE VIEW "Directory"."ProxiesView" AS
  SELECT proxyid, label, url, portpg, porthttp, login, acceptnewconnections, clientmessage, proxyinfo,
         activeconnections,
         NOT COALESCE((proxyinfo->>'isonline') = 'true' AND (proxyinfo->>'isloginvalid') = 'true'
                      AND (proxyinfo->>'ishttponline') = 'true' AND (proxyinfo->>'isesonline') = 'true'
                      AND (proxyinfo->>'iscouchonline') = 'true' AND (proxyinfo->>'isdaemonrunning') = 'true'
                      AND (proxyinfo->>'isallversionvalid') = 'true', false) AS haserror,
         tags
  FROM "Directory"."Proxies";
