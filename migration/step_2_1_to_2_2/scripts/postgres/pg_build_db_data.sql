-- Safe to run again: each change is made only when the catalogue lacks it.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = 'Metadata'
             AND table_name = 'Parts' AND column_name = 'docrev') THEN
    ALTER TABLE "Metadata"."Parts" ADD COLUMN ts int8 DEFAULT 0 CHECK (ts >= 0);
    UPDATE "Metadata"."Parts" SET ts = CASE WHEN docrev > 0 THEN 0 ELSE NULL END;
    ALTER TABLE "Metadata"."Parts" DROP COLUMN docrev;
    ALTER TABLE "Metadata"."Links" ADD COLUMN ts int8 DEFAULT 0 CHECK (ts >= 0);
    UPDATE "Metadata"."Links" SET ts = CASE WHEN docrev > 0 THEN 0 ELSE NULL END;
    ALTER TABLE "Metadata"."Links" DROP COLUMN docrev;
    ALTER TABLE "Metadata"."AttachedDocuments" ADD COLUMN ts int8 DEFAULT 0 CHECK (ts >= 0);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                  WHERE n.nspname = 'Metadata' AND c.relname = 'ProjectDocuments') THEN
    CREATE TABLE "Metadata"."ProjectDocuments" (
      docid text NOT NULL, ts int8 DEFAULT 0, CHECK (ts >= 0));
  END IF;
END
$$;
