#!/usr/bin/env bash
# Installs what the browser tests need from npm (puppeteer-core, which brings no browser of
# its own) into DEST with `npm ci`, from the package.json and package-lock.json beside this
# script; does nothing when that lock is installed there already. Without npm it installs
# nothing, and the browser tests are skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
if cmp -s "$here/package-lock.json" "$dest/installed-lock.json" &&
    [ -d "$dest/node_modules/puppeteer-core" ]; then
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    echo "npm is missing: the browser tests will be skipped"
    exit 0
fi
mkdir -p "$dest"
rm -f "$dest/installed-lock.json"
cp "$here/package.json" "$here/package-lock.json" "$dest/"
(cd "$dest" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
cp "$here/package-lock.json" "$dest/installed-lock.json"
