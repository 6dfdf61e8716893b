-- Schema of the proxy administration database. %1, %2 and %3 are the
-- generator, static and Verdance flags ("true" or "false").

-- Roles are shared by the whole cluster: two databases made at the same time
-- may both find the group missing.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'directoryusers') THEN
    CREATE ROLE directoryusers NOLOGIN INHERIT;
  END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL;
END
$$;

DROP SCHEMA IF EXISTS "ProxyAdministration" CASCADE;
CREATE SCHEMA "ProxyAdministration";
REVOKE ALL ON SCHEMA "ProxyAdministration" FROM PUBLIC;

CREATE FUNCTION "ProxyAdministration".triggerProcedure() RETURNS trigger AS $$
BEGIN
  PERFORM pg_notify('ProxyDbChangeChannel', TG_ARGV[0]);
  RETURN NULL;
END
$$ LANGUAGE plpgsql;

CREATE FUNCTION "ProxyAdministration".triggerProcedureDeleteBuild() RETURNS trigger AS $$
BEGIN
  PERFORM pg_notify('ProxyDbChangeChannel', 'D_Bui ' || COALESCE(OLD.projectid, ''));
  RETURN OLD;
END
$$ LANGUAGE plpgsql;

CREATE TABLE "ProxyAdministration"."ProjectDbsInfo" (
  projectid text NOT NULL CHECK (length(projectid) > 0),
  dbtype text NOT NULL CHECK (dbtype IN ('assetdb', 'assetindex', 'metadatastore', 'metadataindex')),
  isdbavailable boolean NOT NULL DEFAULT false,
  UNIQUE (projectid, dbtype)
);

CREATE TABLE "ProxyAdministration"."ProxyType" (
  proxyrole int4 NOT NULL DEFAULT 0
);

CREATE FUNCTION "ProxyAdministration".getProxyRole(OUT rIsGenerator boolean, OUT rIsStatic boolean,
                                                   OUT rIsVerdance boolean) AS $$
DECLARE
  vRole int4;
BEGIN
  SELECT proxyrole INTO vRole FROM "ProxyAdministration"."ProxyType" LIMIT 1;
  IF vRole = 6 THEN
    rIsGenerator := true; rIsStatic := true; rIsVerdance := false;
  ELSIF vRole = 1 THEN
    rIsGenerator := false; rIsStatic := false; rIsVerdance := false;
  ELSIF vRole = 2 THEN
    rIsGenerator := false; rIsStatic := true; rIsVerdance := false;
  ELSIF vRole = 10 THEN
    rIsGenerator := false; rIsStatic := true; rIsVerdance := true;
  ELSE
    RAISE EXCEPTION 'Role inconsitency';
  END IF;
END
$$ LANGUAGE plpgsql STABLE;

CREATE TABLE "ProxyAdministration"."Settings" (
  propname text PRIMARY KEY,
  propvalue text
);

CREATE TABLE "ProxyAdministration"."Builds" (
  dbnameorbuildid text PRIMARY KEY,
  projectid text DEFAULT '',
  buildproperties json DEFAULT '{}',
  errorlog text DEFAULT '',
  status integer DEFAULT 0,
  statusinfo text DEFAULT '',
  statustimestamp timestamp DEFAULT now(),
  sourcedescriptor text DEFAULT '',
  packstatus integer DEFAULT 0
);

CREATE TRIGGER buildsDeleteTrigger BEFORE DELETE ON "ProxyAdministration"."Builds"
  FOR EACH ROW EXECUTE FUNCTION "ProxyAdministration".triggerProcedureDeleteBuild();
CREATE TRIGGER buildsInsertTrigger AFTER INSERT ON "ProxyAdministration"."Builds"
  FOR EACH ROW EXECUTE FUNCTION "ProxyAdministration".triggerProcedure('I_Bui');
CREATE TRIGGER buildsUpdateTrigger AFTER UPDATE ON "ProxyAdministration"."Builds"
  FOR EACH ROW EXECUTE FUNCTION "ProxyAdministration".triggerProcedure('U_Bui');

DO $$
DECLARE
  vGenerator boolean := %1;
  vStatic boolean := %2;
  vVerdance boolean := %3;
  vRole int4;
BEGIN
  IF (vGenerator AND NOT vStatic) OR (vVerdance AND (vGenerator OR NOT vStatic)) THEN
    RAISE EXCEPTION 'Role inconsitency';
  END IF;
  IF vVerdance THEN
    vRole := 10;
  ELSIF vGenerator THEN
    vRole := 6;
  ELSIF vStatic THEN
    vRole := 2;
  ELSE
    vRole := 1;
  END IF;
  DELETE FROM "ProxyAdministration"."ProxyType";
  INSERT INTO "ProxyAdministration"."ProxyType" (proxyrole) VALUES (vRole);

  IF vStatic THEN
    ALTER TABLE "ProxyAdministration"."Builds"
      ADD CONSTRAINT sourcedescriptor_check CHECK (sourcedescriptor = '');
  ELSE
    ALTER TABLE "ProxyAdministration"."Builds"
      ADD CONSTRAINT sourcedescriptor_check CHECK (sourcedescriptor IS NOT NULL AND sourcedescriptor <> '');
  END IF;

  IF vVerdance THEN
    ALTER TABLE "ProxyAdministration"."Builds" ADD COLUMN verdtype integer DEFAULT 0;
    ALTER TABLE "ProxyAdministration"."Builds" ADD COLUMN sourcedirectory text DEFAULT '';

    CREATE TABLE "ProxyAdministration"."BuildCredentials" (
      dbnameorbuildid text UNIQUE REFERENCES "ProxyAdministration"."Builds" (dbnameorbuildid)
        ON DELETE CASCADE,
      exptime bigint DEFAULT 0
    );
    CREATE INDEX search_idx ON "ProxyAdministration"."BuildCredentials" USING btree (dbnameorbuildid);

    CREATE FUNCTION "ProxyAdministration".add_credentials(pdbname text, pendtimeinms bigint)
      RETURNS void AS $f$
    BEGIN
      DELETE FROM "ProxyAdministration"."BuildCredentials" WHERE dbnameorbuildid = pdbname;
      INSERT INTO "ProxyAdministration"."BuildCredentials" (dbnameorbuildid, exptime)
        VALUES (pdbname, pendtimeinms);
    END
    $f$ LANGUAGE plpgsql;
  ELSE
    ALTER TABLE "ProxyAdministration"."Builds" ADD COLUMN haswebdata boolean DEFAULT false;

    CREATE TABLE "ProxyAdministration"."Events" (
      eventid bigserial PRIMARY KEY,
      eventdata text NOT NULL
    );
    CREATE RULE eventsInsertRule AS ON INSERT TO "ProxyAdministration"."Events"
      DO ALSO NOTIFY "ProxyDbChangeChannel", 'I_Evt';

    CREATE TABLE "ProxyAdministration"."Sources" (
      proxysourceid bigserial PRIMARY KEY,
      proxysource text NOT NULL,
      validuntil timestamptz NOT NULL,
      signature bytea NOT NULL
    );
    CREATE TRIGGER sourcesChangeTrigger AFTER INSERT OR DELETE OR UPDATE OF proxysource
      ON "ProxyAdministration"."Sources"
      FOR EACH ROW EXECUTE FUNCTION "ProxyAdministration".triggerProcedure('U_Src');

    CREATE TABLE "ProxyAdministration"."ReplicationLink" (
      replicationid text PRIMARY KEY CHECK (length(replicationid) > 0),
      projectid text NOT NULL CHECK (length(projectid) > 0),
      urlciphered bytea NOT NULL CHECK (length(urlciphered) > 0),
      sourcedescriptors text[] NOT NULL,
      projectandserverdescriptor text NOT NULL CHECK (length(projectandserverdescriptor) > 0),
      replicationerror text NOT NULL DEFAULT '',
      replicationtype text NOT NULL CHECK (replicationtype IN ('metadata', 'asset')),
      UNIQUE (projectandserverdescriptor, replicationtype)
    );

    CREATE TABLE "ProxyAdministration"."DaemonInfo" (
      keyid int4 NOT NULL DEFAULT 1 PRIMARY KEY CONSTRAINT "DaemonInfo_singlerow" CHECK (keyid = 1),
      starttick timestamp NOT NULL,
      lasttick timestamp NOT NULL,
      daemonruntimesecret text NOT NULL,
      daemonversion text NOT NULL DEFAULT '',
      softwareversion text NOT NULL DEFAULT '',
      hardwareinfo text NOT NULL DEFAULT '',
      elasticserverversion text NOT NULL DEFAULT '',
      httpserverversion text NOT NULL DEFAULT '',
      couchserverversion text NOT NULL DEFAULT '',
      ishttponline boolean NOT NULL DEFAULT false,
      iscouchonline boolean NOT NULL DEFAULT false,
      iselasticonline boolean NOT NULL DEFAULT false,
      fileserverhttpuri text NOT NULL DEFAULT '/',
      couchdbhttpuri text NOT NULL DEFAULT '/couchdb/',
      elastichttpuri text NOT NULL DEFAULT '/elastic/'
    );

    CREATE TABLE "ProxyAdministration"."DirectoryUrl" (
      uniquekey int4 PRIMARY KEY DEFAULT 1 CHECK (uniquekey = 1),
      directoryurl text DEFAULT '',
      proxyid bigint DEFAULT 0,
      validuntil timestamp DEFAULT now(),
      directorysettings json DEFAULT '{}',
      clientmessage json DEFAULT NULL
    );
    INSERT INTO "ProxyAdministration"."DirectoryUrl" (uniquekey) VALUES (1);
    CREATE RULE directoryUrlInsertRule AS ON INSERT TO "ProxyAdministration"."DirectoryUrl"
      DO ALSO NOTIFY "ProxyDbChangeChannel", 'I_Dir';
  END IF;

  IF vGenerator THEN
    DROP SCHEMA IF EXISTS "GenerationAdministration" CASCADE;
    CREATE SCHEMA "GenerationAdministration";
    REVOKE ALL ON SCHEMA "GenerationAdministration" FROM PUBLIC;

    CREATE TABLE "GenerationAdministration"."Projects" (
      projectid text PRIMARY KEY CHECK (length(projectid) > 0),
      projectstatus integer DEFAULT 0,
      statuschangetimestamp text DEFAULT '',
      projectpropertiesb64 text DEFAULT '',
      projectdiskfootprint bigint DEFAULT 0
    );
    CREATE TRIGGER projectsChangeTrigger AFTER INSERT OR DELETE OR UPDATE OF projectstatus
      ON "GenerationAdministration"."Projects"
      FOR EACH ROW EXECUTE FUNCTION "ProxyAdministration".triggerProcedure('U_Prj');

    CREATE TABLE "GenerationAdministration"."BuildResult" (
      entryid bigserial PRIMARY KEY,
      buildid text DEFAULT '',
      projectid text DEFAULT '',
      operationname text DEFAULT '',
      startbuildts text DEFAULT '',
      endbuildts text DEFAULT '',
      buildexitcode integer DEFAULT -1,
      errormessage text DEFAULT '',
      ignoreflag boolean DEFAULT false
    );
  END IF;
END
$$;
