DELETE FROM "Directory"."Version";
INSERT INTO "Directory"."Version" (major,minor) VALUES (6,0);

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'DirectoryPrivate'
                 AND table_name = 'ProxyBuilds' AND column_name = 'haswebdata') THEN
    ALTER TABLE "DirectoryPrivate"."ProxyBuilds" ADD COLUMN haswebdata BOOLEAN NOT NULL DEFAULT FALSE;
  END IF;
END
$$;

-- The proxies' CouchDB list becomes a list of the projects' databases of
-- every kind.
DROP TABLE IF EXISTS "DirectoryPrivate"."ProxyCouchDbsInfo";
DROP TABLE IF EXISTS "DirectoryPrivate"."ProxyProjectDbsInfo";
CREATE TABLE "DirectoryPrivate"."ProxyProjectDbsInfo" (
  dbid BIGSERIAL NOT NULL PRIMARY KEY,
  proxyid BIGINT NOT NULL,
  projectid TEXT NOT NULL,
  dbtype TEXT NOT NULL,
  isdbavailable BOOLEAN NOT NULL,
  CONSTRAINT "ProxyProjectDbsInfo_proxyid_fkey" FOREIGN KEY (proxyid)
    REFERENCES "DirectoryPrivate"."Proxies" (proxyid) ON DELETE CASCADE,
  CONSTRAINT "ProxyProjectDbsInfo_unique_check" UNIQUE (proxyid, projectid, dbtype));

-- The directory reloads its users' database lists on these notifications.
CREATE OR REPLACE RULE "ProxyProjectDbsInfo_insert" AS ON INSERT TO "DirectoryPrivate"."ProxyProjectDbsInfo"
  DO ALSO NOTIFY "DbChangeChannel", 'I_ProxCdb';
CREATE OR REPLACE RULE "ProxyProjectDbsInfo_update" AS ON UPDATE TO "DirectoryPrivate"."ProxyProjectDbsInfo"
  DO ALSO NOTIFY "DbChangeChannel", 'U_ProxCdb';
CREATE OR REPLACE RULE "ProxyProjectDbsInfo_delete" AS ON DELETE TO "DirectoryPrivate"."ProxyProjectDbsInfo"
  DO ALSO NOTIFY "DbChangeChannel", 'D_ProxCdb';
