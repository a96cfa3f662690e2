#!/usr/bin/env bash
# Test data sources in test-local ODBC files, never the machine's own:
#   odbc-fixture.sh setup   <workdir> <sourcedir>   SQLite databases, a throw-away
#                                                    PostgreSQL 15 cluster on a free
#                                                    loopback port, odbc.ini/odbcinst.ini
#   odbc-fixture.sh cleanup <workdir>                stops the cluster and removes it
# Tests then run with ODBCSYSINI=<workdir> ODBCINI=<workdir>/user-odbc.ini.
set -euo pipefail

cmd=$1
# Every path below is absolute; the cluster's owner may not be allowed into our folder.
cd /
work=$2
pgbin=${LETTROVIA_PG_BIN:-/usr/lib/postgresql/15/bin}
state="$work/pg.state"

# Runs a command as the cluster's owner: "postgres" when we are root (initdb refuses root).
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state" ] || return 0
  # shellcheck disable=SC1090
  . "$state"
  if [ -n "${PGDIR:-}" ] && [ -d "$PGDIR/data" ]; then
    as_owner "$pgbin/pg_ctl" -D "$PGDIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "${PGDIR:-}" in
    /tmp/lettrovia-pg.*) rm -rf "$PGDIR" ;;
  esac
  rm -f "$state"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

driver_path() {
  local name=$1 path
  for path in /usr/lib/*/odbc/"$name" /usr/lib/odbc/"$name" /usr/lib64/"$name"; do
    if [ -e "$path" ]; then echo "$path"; return 0; fi
  done
  echo "ODBC driver $name not found" >&2
  return 1
}

case "$cmd" in
setup)
  src=$3
  mkdir -p "$work"
  stop_cluster

  rm -f "$work/mailing.sqlite" "$work/test.sqlite" "$work/empty.sqlite"
  sqlite3 "$work/empty.sqlite" "PRAGMA user_version = 1;"
  sqlite3 "$work/mailing.sqlite" < "$src/data/demo.sql"
  sqlite3 "$work/test.sqlite" < "$src/data/demo.sql"
  sqlite3 "$work/test.sqlite" < "$src/tests/support/odbc/testdata.sql"
  sqlite3 "$work/test.sqlite" "UPDATE oddvalues SET Info = 'Carriage' || char(13) || 'Return' WHERE id = 1;
    UPDATE oddvalues SET Info = printf('%.5000c', 'x') WHERE id = 3;"

  PGDIR=$(mktemp -d /tmp/lettrovia-pg.XXXXXX)
  PORT=$(free_port)
  printf 'PGDIR=%q\nPORT=%q\n' "$PGDIR" "$PORT" > "$state"
  chmod 755 "$PGDIR"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$PGDIR"; fi
  as_owner "$pgbin/initdb" -D "$PGDIR/data" -U postgres -A trust -E UTF8 --locale=C >"$work/initdb.log" 2>&1 \
    || { cat "$work/initdb.log" >&2; exit 1; }
  as_owner "$pgbin/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $PORT -k $PGDIR -c fsync=off" start >/dev/null \
    || { cat "$PGDIR/server.log" >&2; exit 1; }
  psql=(psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PORT" -U postgres)
  "${psql[@]}" -d postgres -c "CREATE DATABASE mailing ENCODING 'UTF8' TEMPLATE template0"
  "${psql[@]}" -d mailing -f "$src/data/demo.sql"
  "${psql[@]}" -d mailing -f "$src/tests/support/odbc/testdata.sql"
  "${psql[@]}" -d mailing -c "UPDATE oddvalues SET Info = 'Carriage' || chr(13) || 'Return' WHERE id = 1;
    UPDATE oddvalues SET Info = repeat('x', 5000) WHERE id = 3;"

  # ODBCSYSINI's folder holds the drivers and the system data sources (none);
  # the user data sources are ODBCINI's file.
  : > "$work/odbc.ini"
  cat > "$work/odbcinst.ini" <<INI
[ODBC]
Trace=No

[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$(driver_path libsqlite3odbc.so)

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=$(driver_path psqlodbcw.so)
INI
  # StepAPI=1: the SQLite driver steps through a result row by row instead of reading
  # it whole at execute, so a row that fails to compute fails its own fetch.
  cat > "$work/user-odbc.ini" <<INI
[Mailing]
Description=Demo recipients (SQLite)
Driver=SQLite3
Database=$work/mailing.sqlite
StepAPI=1

[TestSQLite]
Description=Test tables (SQLite)
Driver=SQLite3
Database=$work/test.sqlite
StepAPI=1

[TestEmpty]
Description=An SQLite database without tables
Driver=SQLite3
Database=$work/empty.sqlite
StepAPI=1

[TestPostgres]
Description=Test tables (PostgreSQL)
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$PORT
Database=mailing
Username=postgres

[TestPostgresCursor]
Description=Test tables (PostgreSQL), rows fetched two at a time through a cursor
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$PORT
Database=mailing
Username=postgres
UseDeclareFetch=1
Fetch=2

[TestPostgresDown]
Description=A server that is not running
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=1
Database=mailing
Username=postgres
INI
  ;;
cleanup)
  stop_cluster
  ;;
*)
  echo "usage: $0 setup <workdir> <sourcedir> | cleanup <workdir>" >&2
  exit 2
  ;;
esac
