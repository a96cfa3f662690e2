#!/usr/bin/env bash
# install-deps.sh [run|test]: installs the Debian packages of scripts/packages.txt that are
# missing (needs root or sudo). "run" takes the build and run groups, what building and
# starting the program needs; "test" (the default) takes every group, the tests' peers too.
# A comment line that begins with a group's name (# build, # run, # tests) starts that group.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
purpose=${1:-test}
case "$purpose" in
  run) wanted=" build run " ;;
  test) wanted=" build run tests " ;;
  *) echo "usage: install-deps.sh [run|test]" >&2; exit 2 ;;
esac
packages=()
group=build
while IFS= read -r line || [ -n "$line" ]; do
  if [[ $line =~ ^[[:space:]]*#[[:space:]]*(build|run|tests)([^[:alnum:]_-]|$) ]]; then
    group=${BASH_REMATCH[1]}
    continue
  fi
  line=${line%%#*}
  line=${line//[[:space:]]/}
  [ -n "$line" ] && [[ $wanted == *" $group "* ]] && packages+=("$line")
done < "$here/packages.txt"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo is used when it is there and either needs no password or can ask for one.
  if ! command -v sudo >/dev/null 2>&1 || { ! sudo -n true 2>/dev/null && ! [ -t 0 ]; }; then
    {
      echo "Missing Debian packages: ${missing[*]}"
      echo "Installing them needs root, and sudo is not available to $(id -un)."
      echo "Run this as root, then start again:"
      echo "  apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
# Postfix is only wanted for smtp-sink/smtp-source: configure no mail system.
if [[ " ${missing[*]} " == *" postfix "* ]]; then
  echo "postfix postfix/main_mailer_type select No configuration" | "${sudo_cmd[@]}" debconf-set-selections
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
