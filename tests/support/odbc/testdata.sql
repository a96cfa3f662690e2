-- Tables for the ODBC and recipient tests, beside the demo table "mailing".
-- Plain SQL that SQLite and PostgreSQL both read.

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
