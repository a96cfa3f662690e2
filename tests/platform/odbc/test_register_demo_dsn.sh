#!/usr/bin/env bash
# scripts/register-demo-dsn.sh in a scratch home: registers "Mailing" once, the database
# answers through the driver manager, and an existing "Mailing" is never touched.
set -euo pipefail
src=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/share
# unixODBC would look in the real home (password database): point it at the scratch one.
export ODBCINI=$home/.odbc.ini
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$src/scripts/register-demo-dsn.sh"
[ -f "$home/.odbc.ini" ] || fail "no ~/.odbc.ini written"
grep -q '^Driver *= *SQLite3' "$home/.odbc.ini" || fail "driver is not SQLite3"
rows=$(echo "SELECT COUNT(*), SUM(CASE WHEN Info IS NULL THEN 1 ELSE 0 END) FROM mailing" | isql -b -d, Mailing | tr "\t" ",")
[ "$(echo "$rows" | tr -d '\r' | tail -n1)" = "12,1" ] || fail "unexpected rows: $rows"

# Twice: nothing changes.
before=$(cat "$home/.odbc.ini")
bash "$src/scripts/register-demo-dsn.sh" | grep -q 'left unchanged' || fail "second run did not skip"
[ "$before" = "$(cat "$home/.odbc.ini")" ] || fail "second run changed ~/.odbc.ini"
[ "$(grep -ic '^\[mailing\]' "$home/.odbc.ini")" = 1 ] || fail "Mailing registered twice"

# A "mailing" of the user's own (other case, other driver) stays as it is.
printf '[mailing]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n' > "$home/.odbc.ini"
before=$(cat "$home/.odbc.ini")
bash "$src/scripts/register-demo-dsn.sh" >/dev/null
[ "$before" = "$(cat "$home/.odbc.ini")" ] || fail "an existing data source was overwritten"
echo "PASS"
