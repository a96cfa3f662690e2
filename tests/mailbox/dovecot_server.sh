#!/usr/bin/env bash
# Runs a throw-away Dovecot IMAP server in the foreground, with everything in one folder:
#   dovecot_server.sh FOLDER PORT CERT KEY
# IMAP with STARTTLS on PORT, IMAP over TLS on PORT+1, both on 127.0.0.1; one user "bounces"
# with password "secret" whose maildir is FOLDER/home/bounces/Maildir. As root, the server's
# processes and the mail user are the system's unprivileged users and the folder is theirs.
set -euo pipefail
dir=$1 port=$2 cert=$3 key=$4
mkdir -p "$dir/run" "$dir/state" "$dir/home/bounces/Maildir"/{cur,new,tmp}
cp "$cert" "$dir/server.pem"
cp "$key" "$dir/server.key"
chmod 600 "$dir/server.key"

me=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  login_user=dovenull internal_user=dovecot
  mail_uid=$(id -u nobody) mail_gid=$(id -g nobody)
  chown -R nobody: "$dir/home"
  chmod 755 "$dir"
else
  login_user=$me internal_user=$me
  mail_uid=$(id -u) mail_gid=$(id -g)
fi
echo "bounces:{PLAIN}secret:$mail_uid:$mail_gid::$dir/home/bounces::" > "$dir/users"

cat > "$dir/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
info_log_path = $dir/dovecot.log
instance_name = lettrovia-test-$port
protocols = imap
listen = 127.0.0.1
default_login_user = $login_user
default_internal_user = $internal_user
first_valid_uid = 1
first_valid_gid = 0
mail_location = maildir:~/Maildir
mail_privileged_group =
auth_mechanisms = plain login
disable_plaintext_auth = no
ssl = yes
ssl_cert = <$dir/server.pem
ssl_key = <$dir/server.key
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $dir/users
}
namespace inbox {
  inbox = yes
  separator = /
  mailbox Processed {
    auto = create
  }
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $port
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $((port + 1))
    ssl = yes
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
service auth {
  unix_listener auth-userdb {
    mode = 0666
  }
}
service stats {
  unix_listener stats-reader {
    mode = 0666
  }
  unix_listener stats-writer {
    mode = 0666
  }
}
CONF
# The server ends with the test: when this script is stopped, and when the test that started it
# is gone (one that crashed stops nothing).
parent=$PPID
/usr/sbin/dovecot -F -c "$dir/dovecot.conf" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server"; exit 0' TERM INT
while kill -0 "$parent" 2>/dev/null && kill -0 "$server" 2>/dev/null; do
  sleep 0.5
done
kill "$server" 2>/dev/null || true
wait "$server" || true
