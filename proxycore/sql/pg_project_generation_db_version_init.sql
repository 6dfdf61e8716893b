CREATE TABLE "MetadataGeneration"."Version" (
  rowid int4 DEFAULT 1 PRIMARY KEY CHECK (rowid = 1),
  major int4 NOT NULL CHECK (major > 0),
  minor int4 NOT NULL CHECK (minor >= 0)
);
INSERT INTO "MetadataGeneration"."Version" (rowid, major, minor) VALUES (1, 7, 0);
