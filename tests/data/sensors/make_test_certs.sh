#!/bin/sh
# Test-only certificates for the loopback analytics sink: a CA, a sink certificate it signs for
# 127.0.0.1, and a stranger sink signed by a CA of its own. The keys protect nothing.
set -eu
cd "$(dirname "$0")"
days=7300
ecparam="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ecparam -keyout test_ca_key.pem -out test_ca.pem -days $days -subj "/CN=Zerlin test CA"
openssl req -x509 $ecparam -keyout stranger_ca_key.pem -out stranger_ca.pem -days $days -subj "/CN=Stranger CA"
ext=$(mktemp)
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$ext"
for pair in "sink test_ca" "stranger stranger_ca"; do
  set -- $pair
  openssl req $ecparam -keyout "$1_key.pem" -out "$1.csr" -subj "/CN=127.0.0.1"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2_key.pem" -CAcreateserial -out "$1_cert.pem" \
    -days $days -extfile "$ext"
  rm "$1.csr"
done
rm -f "$ext" ./*.srl test_ca_key.pem stranger_ca_key.pem
