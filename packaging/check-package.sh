#!/usr/bin/env bash
# check-package.sh BUILD-DIR VERSION [--install]: builds the Debian package with CPack into a
# temporary folder and checks its control fields and contents, then lets Debian's own checkers
# judge it: lintian (no errors) and hardening-check on the packaged executable. With --install
# (root only) it also installs the package with apt, checks and starts the installed program
# and removes the package again, leaving the machine as it was.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
install=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in lintian hardening-check dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh test installs it)"
done
# hardening-check: PIE, stack protector, RELRO and immediate binding. Left out: control-flow
# protection, which Debian 12's dpkg-buildflags does not ask for and which no program linked
# against its C start files (no IBT/SHSTK mark) can show; and fortified calls, which the
# program has none to make (its libc calls have sizes the compiler proves or cannot know),
# so the CTest hardening_flags shows them on a probe built with the same flags.
hardening() { hardening-check --nocfprotection --nofortify "$1" || fail "hardening-check failed on $2"; }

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
         ./usr/share/icons/hicolor/48x48/apps/lettrovia.png ./usr/share/man/man1/lettrovia.1.gz \
         ./usr/share/lettrovia/demo.sql ./usr/share/lettrovia/demo-letter.rtf ./usr/share/lettrovia/register-demo-dsn.sh \
         ./usr/share/doc/lettrovia/copyright ./usr/share/doc/lettrovia/changelog.Debian.gz; do
  grep -q " $f\$" <<<"$contents" || fail "$f not in the package"
done
tree=$work/tree
dpkg-deb --extract "$deb" "$tree"
grep -q "/usr/share/lettrovia/demo.sql" <<<"$(zcat "$tree/usr/share/man/man1/lettrovia.1.gz")" \
  || fail "man page does not name /usr/share/lettrovia"
zcat "$tree/usr/share/doc/lettrovia/changelog.Debian.gz" > "$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] \
  || fail "the changelog's newest entry is $(dpkg-parsechangelog -l "$work/changelog" -S Version), the package $(field Version): add an entry to packaging/changelog"
dpkg-deb --field "$deb"

# lintian prints every tag it finds (errors, warnings) and fails on errors.
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2) \
  || fail "lintian reports errors"
hardening "$tree/usr/bin/lettrovia" "the packaged executable"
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
hardening /usr/bin/lettrovia "the installed executable"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lettrovia --version)
[ "$out" = "Lettrovia $version" ] || fail "installed --version printed '$out'"
remove
dpkg -s lettrovia >/dev/null 2>&1 && fail "package still installed"
echo "package installs, starts and is removed again"
