-- Tables for the ODBC and recipient tests, beside the demo table "mailing".
-- Plain SQL that SQLite, PostgreSQL and MariaDB all read.

-- Column names in another case than the configured ones, and no info column.
CREATE TABLE people (
  EMAIL     VARCHAR(255),
  firstNAME VARCHAR(100),
  LastName  VARCHAR(100)
);
INSERT INTO people (EMAIL, firstNAME, LastName) VALUES
  ('a@example.com', 'Ada', 'Lovelace'),
  ('b@example.org', 'Blaise', 'Pascal'),
  ('c@example.com', 'Carl', 'Gauß');

-- Values with a line break and a tab, a row of NULLs; the fixture script adds a
-- carriage return and a 5000-character value with each database's own functions.
CREATE TABLE oddvalues (
  id        INTEGER,
  EMail     VARCHAR(255),
  Firstname VARCHAR(100),
  Lastname  VARCHAR(100),
  Info      TEXT
);
INSERT INTO oddvalues (id, EMail, Firstname, Lastname, Info) VALUES
  (1, 'break@example.com', 'Two
Lines', 'Tab	Here', 'Carriage'),
  (2, NULL, NULL, NULL, NULL),
  (3, 'long@example.org', 'Long', 'Value', 'x');

-- Ten numbered rows for statements that fail in the middle of a result.
CREATE TABLE numbers (n INTEGER);
INSERT INTO numbers (n) VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10);

-- Text beyond Latin-1 and beyond the Basic Multilingual Plane (𠮷: four bytes in UTF-8,
-- a surrogate pair in UTF-16). The fixture script makes row 3 longer than one read
-- buffer, with the pair across the first piece's end and non-ASCII text after it.
CREATE TABLE widetext (
  id        INTEGER,
  EMail     VARCHAR(255),
  Firstname VARCHAR(100),
  Lastname  VARCHAR(100),
  Info      TEXT
);
INSERT INTO widetext (id, EMail, Firstname, Lastname, Info) VALUES
  (1, 'aero@example.org', 'Ærøskøbing', 'Ødegård', 'Ærøskøbing Ødegård'),
  (2, 'yoshi@example.jp', '𠮷', '𠮷野', '𠮷野家 𠮷'),
  (3, 'long@example.jp', 'Long', 'Wide', 'x');
