-- The server extensions of a build database, at the versions of the current
-- data: what the build queries call, and more than the migration steps'
-- scripts of packed builds call (none of those changes an extension). Run
-- on a new, empty database before a build dump is restored into it.
DROP EXTENSION IF EXISTS lumerispgrangeoperators CASCADE;
DROP EXTENSION IF EXISTS lumerispg3doperators CASCADE;
DROP EXTENSION IF EXISTS lumerispgfdw CASCADE;
CREATE EXTENSION lumerispgrangeoperators VERSION '3.0' CASCADE;
CREATE EXTENSION lumerispg3doperators VERSION '3.0' CASCADE;
CREATE EXTENSION lumerispgfdw VERSION '3.0' CASCADE;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_foreign_server WHERE srvname = 'lumerispgfdwserver') THEN
    CREATE SERVER lumerispgfdwserver FOREIGN DATA WRAPPER lumerispgfdw;
  END IF;
END $$;
