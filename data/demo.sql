-- Demo recipients for the data source "Mailing" (SQLite; plain SQL that PostgreSQL reads too).
-- Every address is in a domain reserved for examples (RFC 2606).
CREATE TABLE mailing (
  EMail     VARCHAR(255),
  Firstname VARCHAR(100),
  Lastname  VARCHAR(100),
  Info      VARCHAR(255)
);
INSERT INTO mailing (EMail, Firstname, Lastname, Info) VALUES
  ('anna.schmidt@example.com',   'Anna',     'Schmidt',     'Customer since 2019'),
  ('jurgen.muller@example.org',  'Jürgen',   'Müller',      'Newsletter'),
  ('chloe.lefevre@example.com',  'Chloé',    'Lefèvre',     'Paris office'),
  ('lukasz.wojcik@example.org',  'Łukasz',   'Wójcik',      'Kraków'),
  ('wei.zhang@example.com',      '伟',        '张',           '中文 newsletter'),
  ('maria.garcia@example.org',   'María',    'García',      'Trade fair 2023'),
  ('john.smith@example.com',     'John',     'Smith',       NULL),
  ('ines.oliveira@example.org',  'Inês',     'Oliveira',    'Lisbon'),
  ('bjorn.asgeirsson@example.com','Björn',   'Ásgeirsson',  'Reykjavík'),
  ('emma.brown@example.org',     'Emma',     'Brown',       'Board member'),
  ('sven.larsen@example.com',    'Sven',     'Larsen',      'Supplier'),
  ('zoe.martin@example.org',     'Zoé',      'Martin',      'Press contact');
