#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server: a new cluster in a folder under /tmp, on a
# Unix socket only (no TCP port), stopped and removed when the command ends. The command finds
# the server's maintenance database in CALYRA_TEST_PG. initdb refuses root: as root the server
# runs as the postgres user (the postgres package makes it), else as nobody.
#   scripts/with-postgres.sh build/bin/cli_tests --gtest_filter='*Postgres*'
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "The PostgreSQL server is not installed: scripts/install-deps.sh installs it." >&2
  exit 1
fi
root=$(mktemp -d /tmp/calyra-pg.XXXXXX)
run_as() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  user=postgres
  id "$user" >/dev/null 2>&1 || user=nobody
  chown "$user" "$root"
  run_as() { runuser -u "$user" -- "$@"; }
fi
chmod 0755 "$root"
stop() {
  run_as "$bindir/pg_ctl" -D "$root/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap stop EXIT
run_as "$bindir/initdb" -D "$root/data" -U calyra --auth=trust -E UTF8 --no-sync >"$root/initdb.log" 2>&1 \
  || { cat "$root/initdb.log" >&2; exit 1; }
run_as "$bindir/pg_ctl" -D "$root/data" -w -t 60 -l "$root/server.log" \
  -o "-k $root -c listen_addresses='' -p 5432 -c fsync=off -c max_connections=200" start >/dev/null \
  || { cat "$root/server.log" >&2; exit 1; }
export CALYRA_TEST_PG="postgresql:///postgres?host=$root&port=5432&user=calyra"
"$@"
