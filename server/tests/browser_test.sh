#!/usr/bin/env bash
# Runs browser_test.js over a site started here: playwright-core comes from
# npm into NODE_FOLDER (once; it downloads no browser), chromium is Debian's.
# Usage: browser_test.sh RUN_FOLDER NODE_FOLDER
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
RUN="$(realpath -m "$1")"
NODE_FOLDER="$(realpath -m "$2")"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node and npm are needed for the browser test" >&2
  exit 77
fi
if [[ ! -x /usr/bin/chromium ]]; then
  echo "Debian's chromium is needed for the browser test" >&2
  exit 77
fi
# Machines without the network (many CI ones) skip the test rather than fail it.
if [[ ! -d "$NODE_FOLDER/node_modules/playwright-core" ]]; then
  mkdir -p "$NODE_FOLDER"
  if ! npm install --no-audit --no-fund --fetch-retries=1 --fetch-timeout=30000 \
    --prefix "$NODE_FOLDER" playwright-core@1.49.1 >"$NODE_FOLDER/npm.log" 2>&1; then
    echo "npm could not install playwright-core (no network?), see $NODE_FOLDER/npm.log" >&2
    exit 77
  fi
fi
"$HERE/site.sh" start "$RUN"
trap '"$HERE/site.sh" stop "$RUN"' EXIT
NODE_PATH="$NODE_FOLDER/node_modules" node "$HERE/browser_test.js" "$RUN"
