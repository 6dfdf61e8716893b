-- The version table of a field index: one row, the document store's 7.0.
CREATE TABLE "__SCHEMA_NAME__"."Version" (
  rowid int4 NOT NULL DEFAULT 1 PRIMARY KEY,
  major int4 NOT NULL,
  minor int4 NOT NULL,
  CONSTRAINT "Version_rowid" CHECK (rowid = 1),
  CONSTRAINT "Version_major" CHECK (major > 0),
  CONSTRAINT "Version_minor" CHECK (minor >= 0)
);
INSERT INTO "__SCHEMA_NAME__"."Version" (major, minor) VALUES (7, 0);
