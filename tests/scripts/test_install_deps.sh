#!/usr/bin/env bash
# install-deps.sh run by a user without root and without sudo: it must name the missing packages
# of the groups asked for (run: build and run; test: every group) and the one command to run as
# root, and stop with a clear message (not "sudo: command not found").
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/scripts/install-deps.sh" "$work/"
cat > "$work/packages.txt" <<'LIST'
# test list
bash
# run: a package the program needs
lettrovia-no-such-run-package  # with a comment
# tests: a package only the tests need
lettrovia-no-such-test-package
LIST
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
# purpose | the missing packages it must name
cases=(
  "run|lettrovia-no-such-run-package"
  "test|lettrovia-no-such-run-package lettrovia-no-such-test-package"
  "|lettrovia-no-such-run-package lettrovia-no-such-test-package"
)
for case in "${cases[@]}"; do
  purpose=${case%%|*}
  missing=${case#*|}
  set +e
  out=$("${run[@]}" bash "$work/install-deps.sh" $purpose </dev/null 2>&1)
  status=$?
  set -e
  echo "install-deps.sh $purpose: $out"
  [ "$status" -eq 1 ] || { echo "FAIL ($purpose): exit status $status, expected 1"; exit 1; }
  grep -q "Missing Debian packages: $missing\$" <<<"$out" || { echo "FAIL ($purpose): the missing packages are not named: $missing"; exit 1; }
  grep -q "^  apt-get install --no-install-recommends $missing\$" <<<"$out" || { echo "FAIL ($purpose): no command to run as root"; exit 1; }
  if grep -q 'command not found' <<<"$out"; then echo "FAIL ($purpose): a command was not found"; exit 1; fi
done
echo PASS
