#!/usr/bin/env bash
# Test data sources in test-local ODBC files, never the machine's own:
#   odbc-fixture.sh setup   <workdir> <sourcedir>   SQLite databases, a throw-away
#                                                    PostgreSQL 15 cluster and a throw-away
#                                                    MariaDB server, each on a free loopback
#                                                    port, odbc.ini/odbcinst.ini
#   odbc-fixture.sh cleanup <workdir>                stops both servers and removes them
# Tests then run with ODBCSYSINI=<workdir> ODBCINI=<workdir>/user-odbc.ini.
# A MariaDB server that cannot start does not fail the setup: the reason is written to
# <workdir>/mariadb.unavailable, and the MariaDB test rows skip with it.
set -euo pipefail

cmd=$1
# Every path below is absolute; the cluster's owner may not be allowed into our folder.
cd /
work=$2
pgbin=${LETTROVIA_PG_BIN:-/usr/lib/postgresql/15/bin}
state="$work/pg.state"
mdbstate="$work/mariadb.state"
mdbbin=${LETTROVIA_MARIADB_BIN:-/usr/sbin/mariadbd}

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

stop_mariadb() {
  [ -f "$mdbstate" ] || return 0
  # shellcheck disable=SC1090
  . "$mdbstate"
  if [ -n "${MDBDIR:-}" ] && [ -f "$MDBDIR/mariadbd.pid" ]; then
    local pid
    pid=$(cat "$MDBDIR/mariadbd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  case "${MDBDIR:-}" in
    /tmp/lettrovia-mdb.*) rm -rf "$MDBDIR" ;;
  esac
  rm -f "$mdbstate"
}

# A MariaDB server of its own: datadir, socket and pid file in a fresh folder, TCP on a
# free loopback port, no option files read (--no-defaults), so the machine's own server
# and settings are never touched. Runs as "mysql" when we are root (mariadbd refuses root).
start_mariadb() {
  local src=$1 install_db mariadb user_opt=()
  install_db=$(command -v mariadb-install-db || echo /usr/bin/mariadb-install-db)
  mariadb=$(command -v mariadb || echo /usr/bin/mariadb)
  for tool in "$mdbbin" "$install_db" "$mariadb"; do
    [ -x "$tool" ] || { echo "$tool is not installed (packages mariadb-server, mariadb-client)"; return 1; }
  done
  MDBDIR=$(mktemp -d /tmp/lettrovia-mdb.XXXXXX)
  MDBPORT=$(free_port)
  printf 'MDBDIR=%q\nMDBPORT=%q\n' "$MDBDIR" "$MDBPORT" > "$mdbstate"
  chmod 755 "$MDBDIR"
  if [ "$(id -u)" -eq 0 ]; then
    user_opt=(--user=mysql)
    chown mysql: "$MDBDIR"
  fi
  "$install_db" --no-defaults --datadir="$MDBDIR/data" "${user_opt[@]}" --auth-root-authentication-method=normal \
    --skip-test-db >"$work/mariadb-install.log" 2>&1 \
    || { echo "mariadb-install-db failed: $(tail -n 3 "$work/mariadb-install.log" | tr '\n' ' ')"; return 1; }
  setsid "$mdbbin" --no-defaults --datadir="$MDBDIR/data" "${user_opt[@]}" --port="$MDBPORT" \
    --bind-address=127.0.0.1 --socket="$MDBDIR/mariadbd.sock" --pid-file="$MDBDIR/mariadbd.pid" \
    --log-error="$MDBDIR/server.log" --skip-name-resolve --skip-log-bin --innodb-buffer-pool-size=16M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci </dev/null >/dev/null 2>&1 &
  local sql=("$mariadb" --no-defaults --default-character-set=utf8mb4 --socket="$MDBDIR/mariadbd.sock" -uroot)
  for _ in $(seq 300); do
    "${sql[@]}" -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  "${sql[@]}" -e 'SELECT 1' >/dev/null 2>&1 \
    || { echo "mariadbd did not start: $(tail -n 3 "$MDBDIR/server.log" 2>/dev/null | tr '\n' ' ')"; return 1; }
  # The tests connect over TCP as a user without a password, as a data source would.
  "${sql[@]}" -e "CREATE DATABASE mailing CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
    CREATE USER 'lettrovia'@'127.0.0.1'; GRANT ALL ON mailing.* TO 'lettrovia'@'127.0.0.1';" \
    && "${sql[@]}" mailing < "$src/data/demo.sql" \
    && "${sql[@]}" mailing < "$src/tests/support/odbc/testdata.sql" \
    && "${sql[@]}" mailing -e "UPDATE oddvalues SET Info = CONCAT('Carriage', CHAR(13), 'Return') WHERE id = 1;
      UPDATE oddvalues SET Info = REPEAT('x', 5000) WHERE id = 3;
      UPDATE widetext SET Info = CONCAT(REPEAT('a', 1022), '𠮷', REPEAT('ø', 1500)) WHERE id = 3;" \
    || { echo "the MariaDB test data could not be loaded"; return 1; }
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
  stop_mariadb
  rm -f "$work/mariadb.unavailable"

  rm -f "$work/mailing.sqlite" "$work/test.sqlite" "$work/empty.sqlite"
  sqlite3 "$work/empty.sqlite" "PRAGMA user_version = 1;"
  sqlite3 "$work/mailing.sqlite" < "$src/data/demo.sql"
  sqlite3 "$work/test.sqlite" < "$src/data/demo.sql"
  sqlite3 "$work/test.sqlite" < "$src/tests/support/odbc/testdata.sql"
  sqlite3 "$work/test.sqlite" "UPDATE oddvalues SET Info = 'Carriage' || char(13) || 'Return' WHERE id = 1;
    UPDATE oddvalues SET Info = printf('%.5000c', 'x') WHERE id = 3;
    UPDATE widetext SET Info = printf('%.1022c', 'a') || '𠮷' || replace(printf('%.1500c', '.'), '.', 'ø')
      WHERE id = 3;"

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
    UPDATE oddvalues SET Info = repeat('x', 5000) WHERE id = 3;
    UPDATE widetext SET Info = repeat('a', 1022) || '𠮷' || repeat('ø', 1500) WHERE id = 3;"
  # Quoted names keep their case in PostgreSQL: they match only as typed.
  "${psql[@]}" -d mailing -c 'CREATE TABLE "Contacts" ("Firstname" VARCHAR(100), "Lastname" VARCHAR(100),
    "EMail" VARCHAR(255)); INSERT INTO "Contacts" SELECT Firstname, Lastname, EMail FROM mailing;'

  # (start_mariadb runs in a subshell that captures its reason: the port comes from its state file.)
  if reason=$(start_mariadb "$src"); then
    # shellcheck disable=SC1090
    . "$mdbstate"
  else
    echo "MariaDB unavailable: $reason" >&2
    echo "$reason" > "$work/mariadb.unavailable"
    stop_mariadb
    MDBPORT=1
  fi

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
  if mdbdriver=$(driver_path libmaodbc.so 2>/dev/null); then
    printf '\n[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC\nDriver=%s\n' "$mdbdriver" >> "$work/odbcinst.ini"
  elif [ ! -f "$work/mariadb.unavailable" ]; then
    echo "the MariaDB ODBC driver libmaodbc.so is not installed (package odbc-mariadb)" > "$work/mariadb.unavailable"
  fi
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

[TestMariaDB]
Description=Test tables (MariaDB), on a port other than the default one
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$MDBPORT
Database=mailing
User=lettrovia
Charset=utf8mb4
INI
  ;;
cleanup)
  stop_cluster
  stop_mariadb
  ;;
*)
  echo "usage: $0 setup <workdir> <sourcedir> | cleanup <workdir>" >&2
  exit 2
  ;;
esac
