#!/usr/bin/env bash
# Registers the demo data source "Mailing": an SQLite database with the table "mailing"
# (demo.sql), reached through the SQLite3 ODBC driver as a user data source
# (~/.odbc.ini, or the file that ODBCINI names). Does nothing when a data source called
# "Mailing" (in any case) already exists: an existing one is never overwritten.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Installed (share/lettrovia) the demo data sit beside this script; in the source tree in data/.
demo_sql=$here/demo.sql
[ -f "$demo_sql" ] || demo_sql=$here/../data/demo.sql
dsn=Mailing
driver=SQLite3
# unixODBC finds the user's file through the password database, not $HOME; name it.
export ODBCINI=${ODBCINI:-$HOME/.odbc.ini}

if odbcinst -q -s 2>/dev/null | grep -qix "\[$dsn\]"; then
  echo "Data source \"$dsn\" exists already; left unchanged."
  exit 0
fi
if ! odbcinst -q -d 2>/dev/null | grep -qx "\[$driver\]"; then
  echo "The ODBC driver \"$driver\" is not installed (Debian package libsqliteodbc)." >&2
  exit 1
fi

data_dir=${XDG_DATA_HOME:-$HOME/.local/share}/lettrovia
database=$data_dir/mailing.sqlite
mkdir -p "$data_dir"
# A database left from an earlier registration keeps its rows.
if [ ! -s "$database" ]; then
  tmp=$(mktemp "$data_dir/.mailing.XXXXXX")
  trap 'rm -f "$tmp"' EXIT
  sqlite3 "$tmp" < "$demo_sql"
  mv "$tmp" "$database"
  trap - EXIT
fi

# StepAPI=1: the driver steps through a result row by row instead of reading it whole.
odbcinst -i -s -h -r >/dev/null <<INI
[$dsn]
Description=Lettrovia demo recipients
Driver=$driver
Database=$database
StepAPI=1
INI
echo "Registered data source \"$dsn\" ($database)."
