#!/usr/bin/env bash
# check-install.sh BUILD-DIR VERSION: installs the build into a temporary prefix and checks the
# installed tree: the files a desktop expects, their validators, --version, and that the
# installed program keeps its files in the XDG folders, not beside its executable.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/lettrovia \
         share/applications/org.lettrovia.Lettrovia.desktop \
         share/metainfo/org.lettrovia.Lettrovia.metainfo.xml \
         share/icons/hicolor/scalable/apps/lettrovia.svg \
         share/man/man1/lettrovia.1.gz \
         share/lettrovia/demo.sql share/lettrovia/demo-letter.rtf share/lettrovia/register-demo-dsn.sh \
         share/doc/lettrovia/copyright share/doc/lettrovia/changelog.Debian.gz; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/share/lettrovia/register-demo-dsn.sh" ] || fail "register-demo-dsn.sh not executable"
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/lettrovia.png
  [ -f "$png" ] || fail "${size}x${size} icon not installed"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done

desktop-file-validate "$prefix/share/applications/org.lettrovia.Lettrovia.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.lettrovia.Lettrovia.metainfo.xml" >/dev/null \
  || appstreamcli validate --no-net "$prefix/share/metainfo/org.lettrovia.Lettrovia.metainfo.xml"
man_page=$prefix/share/man/man1/lettrovia.1.gz
gzip -t "$man_page" || fail "the man page is not gzipped"
zgrep -q "Lettrovia $version" "$man_page" || fail "man page without the version"
zgrep -q "$prefix/share/lettrovia/demo.sql" "$man_page" || fail "man page without the data folder"
for lang in de fr; do
  page=$prefix/share/man/$lang/man1/lettrovia.1.gz
  gzip -t "$page" || fail "no gzipped $lang man page"
  zgrep -q "Lettrovia $version" "$page" || fail "$lang man page without the version"
  zgrep -q "$prefix/share/lettrovia/demo.sql" "$page" || fail "$lang man page without the data folder"
done
zgrep -q '^\.SH ÜBERSICHT' "$prefix/share/man/de/man1/lettrovia.1.gz" || fail "the German man page is not German"
zgrep -q '^\.SH FICHIERS' "$prefix/share/man/fr/man1/lettrovia.1.gz" || fail "the French man page is not French"
if command -v man >/dev/null; then
  for page in "$man_page" "$prefix"/share/man/{de,fr}/man1/lettrovia.1.gz; do
    man --warnings -l "$page" 2>&1 >/dev/null | grep . && fail "man page warnings in $page"
  done
fi

# The installed program speaks the user's language from the .qm files of its data folder.
for lang in de fr; do
  [ -f "$prefix/share/lettrovia/translations/lettrovia_$lang.qm" ] || fail "lettrovia_$lang.qm not installed"
done
for words in "de_DE.UTF-8 Aufruf:" "fr_FR.UTF-8 Usage :" "C.UTF-8 Usage:"; do
  out=$(env -u DISPLAY -u LC_MESSAGES -u LANGUAGE LC_ALL= LANG="${words%% *}" "$prefix/bin/lettrovia" --help | head -1)
  case "$out" in "${words#* }"*) ;; *) fail "--help under ${words%% *} printed '$out'" ;; esac
done

# A run's reason for not starting comes in the user's language too.
set +e
reason=$(env -u DISPLAY -u LC_MESSAGES -u LANGUAGE LC_ALL= LANG=de_DE.UTF-8 HOME=$work XDG_CONFIG_HOME=$work/cfg-de \
  XDG_STATE_HOME=$work/state-de "$prefix/bin/lettrovia" --run --subject "Gibt es nicht" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 2 ] || fail "a run of an unknown subject exited with $status"
case "$reason" in *"steht nicht im Betreff-Verlauf"*) ;; *) fail "the run's reason under de_DE: '$reason'" ;; esac

# The installed registration script finds the demo data beside itself.
if odbcinst -q -d 2>/dev/null | grep -qx '\[SQLite3\]'; then
  HOME=$work ODBCINI=$work/odbc.ini XDG_DATA_HOME=$work/data \
    bash "$prefix/share/lettrovia/register-demo-dsn.sh" >/dev/null
  [ "$(sqlite3 "$work/data/lettrovia/mailing.sqlite" 'select count(*) from mailing')" -gt 0 ] \
    || fail "the installed registration script made no demo database"
  grep -q '^\[Mailing\]' "$work/odbc.ini" || fail "no data source Mailing in ODBCINI"
else
  echo "SQLite3 ODBC driver not registered: registration script not tried"
fi

# --version needs no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/lettrovia" --version)
[ "$out" = "Lettrovia $version" ] || fail "--version printed '$out'"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/lettrovia" --no-such-option 2>/dev/null
status=$?
set -e
[ "$status" = 2 ] || fail "an unknown option exited with $status"

# Started from the prefix (writable, as here) it is an installed program: files under XDG.
home=$work/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR= \
  QT_QPA_PLATFORM=offscreen "$prefix/bin/lettrovia" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -d "$work/state/Lettrovia" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/run.log" >&2; fail "the program ended on its own"; }
  sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
wait "$pid" || { cat "$work/run.log" >&2; fail "the program did not end cleanly on SIGTERM"; }
pid=
[ -f "$work/config/Lettrovia/lettrovia.ini" ] || fail "no settings file in XDG_CONFIG_HOME/Lettrovia"
[ -f "$work/state/Lettrovia/lettrovia.INI" ] || fail "no placement store in XDG_STATE_HOME/Lettrovia"
[ "$(ls "$prefix/bin")" = lettrovia ] || fail "files beside the executable: $(ls "$prefix/bin")"
[ ! -e "$home/.config/lettrovia.INI" ] || fail "placement store in the home folder"
echo "installed tree OK"
