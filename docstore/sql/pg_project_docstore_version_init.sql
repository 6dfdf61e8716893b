-- The version table of a document store: one row, version 7.0.
CREATE TABLE "DocStore"."Version" (
  rowid int4 NOT NULL DEFAULT 1 PRIMARY KEY,
  major int4 NOT NULL,
  minor int4 NOT NULL,
  CONSTRAINT "Version_rowid" CHECK (rowid = 1),
  CONSTRAINT "Version_major" CHECK (major > 0),
  CONSTRAINT "Version_minor" CHECK (minor >= 0)
);
INSERT INTO "DocStore"."Version" (major, minor) VALUES (7, 0);
