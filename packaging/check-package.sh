#!/usr/bin/env bash
# check-package.sh BUILD-DIR VERSION [--install]: builds the Debian package with CPack into a
# temporary folder and checks its control fields and contents. With --install (root only)
# it also installs the package with apt, starts the installed program with --version and
# removes the package again, leaving the machine as it was.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
install=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$(ls "$work"/lettrovia_"$version"-*_*.deb)
contents=$(dpkg-deb --contents "$deb")
field() { dpkg-deb --field "$deb" "$1"; }

[ "$(field Package)" = lettrovia ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "version $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6network6 libqt6keychain1 libodbc2 libc6 unixodbc libqt6svg6 libqt6sql6-sqlite; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
grep -q libsqliteodbc <<<"$(field Recommends)" || fail "Recommends lacks libsqliteodbc"
for f in ./usr/bin/lettrovia ./usr/share/applications/org.lettrovia.Lettrovia.desktop \
         ./usr/share/metainfo/org.lettrovia.Lettrovia.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/lettrovia.svg \
         ./usr/share/icons/hicolor/48x48/apps/lettrovia.png ./usr/share/man/man1/lettrovia.1 \
         ./usr/share/lettrovia/demo.sql ./usr/share/lettrovia/register-demo-dsn.sh; do
  grep -q " $f\$" <<<"$contents" || fail "$f not in the package"
done
grep -q "/usr/share/lettrovia/demo.sql" <<<"$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/lettrovia.1)" \
  || fail "man page does not name /usr/share/lettrovia"
dpkg-deb --field "$deb"
echo "package OK: $(basename "$deb")"

[ "$install" = --install ] || exit 0
if [ "$(id -u)" != 0 ]; then
  echo "not root: the package is not installed"
  exit 0
fi
if dpkg -s lettrovia >/dev/null 2>&1; then
  echo "a lettrovia package is installed already: left alone, install check skipped"
  exit 0
fi
cp "$deb" "$work/pkg.deb"
removed=no
remove() { [ "$removed" = yes ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=300 lettrovia >/dev/null; removed=yes; }
trap 'remove; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=300 "$work/$(basename "$deb")" >/dev/null
out=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lettrovia --version)
[ "$out" = "Lettrovia $version" ] || fail "installed --version printed '$out'"
remove
dpkg -s lettrovia >/dev/null 2>&1 && fail "package still installed"
echo "package installs, starts and is removed again"
