#!/bin/sh
# Builds the pages into $MYKESTRIX_DIST_DIR, installing the locked packages first when
# node_modules is missing or older than the lock file.
set -eu
npm="${MYKESTRIX_NPM:-npm}"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  "$npm" ci --no-audit --no-fund --loglevel=error
fi
exec "$npm" run --silent build -- --logLevel warn
