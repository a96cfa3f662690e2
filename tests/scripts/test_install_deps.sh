#!/usr/bin/env bash
# install-deps.sh run by a user without root and without sudo: it must name the missing package
# and the one command to run as root, and stop with a clear message (not "sudo: command not found").
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/scripts/install-deps.sh" "$work/"
printf '# test list\nbash\nlettrovia-no-such-package\n' > "$work/packages.txt"
chmod -R a+rX "$work"

# A PATH with the tools the script needs but no sudo.
bin="$work/bin"
mkdir "$bin"
for tool in bash env grep sed id dpkg-query cat dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
chmod -R a+rX "$bin"

if [ "$(id -u)" -eq 0 ]; then
  run=(runuser -u nobody -- env PATH="$bin")
else
  run=(env PATH="$bin")
fi
set +e
out=$("${run[@]}" bash "$work/install-deps.sh" </dev/null 2>&1)
status=$?
set -e
echo "$out"
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, expected 1"; exit 1; }
grep -q 'Missing Debian packages: lettrovia-no-such-package$' <<<"$out" || { echo "FAIL: the missing package is not named"; exit 1; }
grep -q '^  apt-get install --no-install-recommends lettrovia-no-such-package$' <<<"$out" || { echo "FAIL: no command to run as root"; exit 1; }
if grep -q 'command not found' <<<"$out"; then echo "FAIL: a command was not found"; exit 1; fi
echo PASS
