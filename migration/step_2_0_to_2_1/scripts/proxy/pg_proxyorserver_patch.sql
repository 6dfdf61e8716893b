DELETE FROM "ProxyAdministration"."Version";
INSERT INTO "ProxyAdministration"."Version" (major,minor) VALUES (4,0);

DO $$
DECLARE
  vGenerator BOOLEAN;
  vStatic BOOLEAN;
  vVerdance BOOLEAN;
BEGIN
  SELECT "rIsGenerator", "rIsStatic", "rIsVerdance" INTO vGenerator, vStatic, vVerdance
    FROM "ProxyAdministration".getProxyRole();
  IF NOT vVerdance THEN
    -- The daemon reaches CouchDB and the search server through the file
    -- server's paths, with the proxy's own login.
    ALTER TABLE "ProxyAdministration"."DaemonInfo" DROP COLUMN IF EXISTS couchlogin;
    ALTER TABLE "ProxyAdministration"."DaemonInfo" DROP COLUMN IF EXISTS couchpwdciphered;
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                   WHERE table_schema = 'ProxyAdministration' AND table_name = 'DaemonInfo'
                     AND column_name = 'elastichttpuri') THEN
      ALTER TABLE "ProxyAdministration"."DaemonInfo"
        ADD COLUMN "fileserverhttpuri" TEXT NOT NULL DEFAULT '/',
        ADD COLUMN "couchdbhttpuri" TEXT NOT NULL DEFAULT '/couchdb/',
        ADD COLUMN "elastichttpuri" TEXT NOT NULL DEFAULT '/elastic/';
    END IF;
  ELSE
    ALTER TABLE "ProxyAdministration"."Builds" DROP COLUMN IF EXISTS credentials;
    -- pwd is a salted hash of the password, never the password itself.
    CREATE TABLE "ProxyAdministration"."BuildCredentials" (
      dbnameorbuildid TEXT REFERENCES "ProxyAdministration"."Builds" (dbnameorbuildid)
        ON DELETE CASCADE PRIMARY KEY,
      login TEXT NOT NULL DEFAULT '',
      pwd BYTEA NOT NULL DEFAULT ''::bytea,
      exptime bigint NOT NULL DEFAULT 0,
      salt BYTEA NOT NULL DEFAULT ''::bytea,
      CONSTRAINT "dblogin_unique" UNIQUE (dbnameorbuildid, login));
    CREATE INDEX "search_idx" ON "ProxyAdministration"."BuildCredentials" USING btree (login);
    DROP FUNCTION IF EXISTS "ProxyAdministration".add_credentials(text, text, bigint, bytea, bytea);
    CREATE FUNCTION "ProxyAdministration".add_credentials(pdbname text, pusername text,
        pendtimeinms bigint, phashedpassword bytea, psalt bytea)
    RETURNS void AS $body$
    BEGIN
      DELETE FROM "ProxyAdministration"."BuildCredentials"
       WHERE dbnameorbuildid = pdbname AND login = pusername;
      INSERT INTO "ProxyAdministration"."BuildCredentials" (dbnameorbuildid, login, exptime, pwd, salt)
        VALUES (pdbname, pusername, pendtimeinms, phashedpassword, psalt);
    END
    $body$ LANGUAGE plpgsql;
  END IF;
END
$$;
