#!/usr/bin/env bash
# Makes a throw-away certificate authority and the server certificates of the TLS tests in the
# given folder: server (valid for localhost and 127.0.0.1), wronghost (valid, for another host),
# expired (validity ended in 2021), selfsigned (valid dates, but signed by nobody trusted).
# All share one key, server.key.
set -euo pipefail
dir=$1
cd "$dir"
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

quiet openssl ecparam -name prime256v1 -genkey -noout -out ca.key
quiet openssl req -x509 -new -key ca.key -sha256 -days 30 -subj "/CN=Lettrovia Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out ca.pem
quiet openssl ecparam -name prime256v1 -genkey -noout -out server.key

cat > ext-local.cnf <<'CNF'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
CNF
cat > ext-other.cnf <<'CNF'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:mail.example.test
CNF

sign() { # name subject extfile
  quiet openssl req -new -key server.key -subj "$2" -out "$1.csr"
  quiet openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 30 \
    -extfile "$3" -out "$1.pem"
}
sign server "/CN=localhost" ext-local.cnf
sign wronghost "/CN=mail.example.test" ext-other.cnf

# An expired certificate needs dates in the past, which only "openssl ca" sets.
mkdir -p newcerts
: > index.txt
echo 1000 > serial
cat > ca.cnf <<CNF
[ ca ]
default_ca = testca
[ testca ]
dir = $dir
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
default_md = sha256
policy = anything
unique_subject = no
[ anything ]
commonName = supplied
CNF
quiet openssl req -new -key server.key -subj "/CN=localhost" -out expired.csr
quiet openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr \
  -startdate 20200101000000Z -enddate 20210101000000Z -extfile ext-local.cnf -out expired.pem

quiet openssl req -x509 -new -key server.key -sha256 -days 30 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -out selfsigned.pem
