-- The directory front end's group, with its rights on the directory, and its
-- login role. Run again, it replaces both and the login's password. The
-- password marker stands for a quoted literal (a SCRAM verifier).
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryfrontendgroup') THEN
    REVOKE ALL ON ALL TABLES IN SCHEMA "Directory", "DirectoryLogs" FROM "directoryfrontendgroup";
    REVOKE ALL ON ALL SEQUENCES IN SCHEMA "Directory", "DirectoryLogs" FROM "directoryfrontendgroup";
    REVOKE ALL ON SCHEMA "Directory", "DirectoryLogs" FROM "directoryfrontendgroup";
    REVOKE ALL ON DATABASE "LumerisDirectory" FROM "directoryfrontendgroup";
  END IF;
END $$;
DROP ROLE IF EXISTS "directoryfrontendrole";
DROP ROLE IF EXISTS "directoryfrontendgroup";
CREATE ROLE "directoryfrontendgroup" NOLOGIN;
GRANT CONNECT ON DATABASE "LumerisDirectory" TO "directoryfrontendgroup";
REVOKE ALL ON SCHEMA public FROM public;
GRANT USAGE ON SCHEMA "Directory", "DirectoryLogs" TO "directoryfrontendgroup";

-- Read only.
GRANT SELECT ON TABLE "Directory"."Version", "Directory"."DaemonInfo", "Directory"."GenerationProjects",
  "Directory"."ProxyBuilds", "Directory"."ProxyProjectDbsInfo" TO "directoryfrontendgroup";
-- Insert only.
GRANT INSERT ON TABLE "Directory"."Events" TO "directoryfrontendgroup";
GRANT USAGE ON SEQUENCE "Directory"."Events_eventid_seq" TO "directoryfrontendgroup";
-- Users and proxies, column by column: never a proxy's ciphered password
-- nor a user's connection information or single-sign-on token read back.
GRANT SELECT (oidcsub, enabled, tags, frontendaccess, userinfo, lastloginwithoutsso)
  ON TABLE "Directory"."Users" TO "directoryfrontendgroup";
GRANT INSERT (oidcsub, enabled, tags, frontendaccess, userinfo),
      UPDATE (oidcsub, enabled, tags, frontendaccess, userinfo, ssotoken)
  ON TABLE "Directory"."Users" TO "directoryfrontendgroup";
GRANT SELECT (proxyid, url, portpg, portcouch, porthttp, portelasticsearch, login, label, tags,
              acceptnewconnections, clientmessage, proxyinfo, activeconnections, hardwareinfo)
  ON TABLE "Directory"."Proxies" TO "directoryfrontendgroup";
GRANT INSERT (url, portpg, portcouch, porthttp, portelasticsearch, login, passwordciphered, label, tags,
              acceptnewconnections, clientmessage),
      UPDATE (url, portpg, portcouch, porthttp, portelasticsearch, login, passwordciphered, label, tags,
              acceptnewconnections, clientmessage)
  ON TABLE "Directory"."Proxies" TO "directoryfrontendgroup";
GRANT USAGE ON SEQUENCE "Directory"."Proxies_proxyid_seq" TO "directoryfrontendgroup";
-- Teams and their members.
GRANT ALL ON TABLE "Directory"."Teams", "Directory"."TeamsUsers" TO "directoryfrontendgroup";
-- The public settings: their values only.
GRANT SELECT, UPDATE (propvalue) ON TABLE "Directory"."SettingsPublic" TO "directoryfrontendgroup";
-- The logs.
GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA "DirectoryLogs" TO "directoryfrontendgroup";
GRANT USAGE ON ALL SEQUENCES IN SCHEMA "DirectoryLogs" TO "directoryfrontendgroup";
-- The views.
GRANT SELECT ON TABLE "Directory"."Projects", "Directory"."UsersView", "Directory"."Tags",
  "Directory"."ProxiesView" TO "directoryfrontendgroup";

CREATE ROLE "directoryfrontendrole" LOGIN PASSWORD %{PWD} IN ROLE "directoryfrontendgroup";
