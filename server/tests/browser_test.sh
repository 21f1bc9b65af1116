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
if [[ ! -d "$NODE_FOLDER/node_modules/playwright-core" ]]; then
  mkdir -p "$NODE_FOLDER"
  npm install --no-audit --no-fund --prefix "$NODE_FOLDER" playwright-core@1.49.1 >/dev/null
fi
"$HERE/site.sh" start "$RUN"
trap '"$HERE/site.sh" stop "$RUN"' EXIT
NODE_PATH="$NODE_FOLDER/node_modules" node "$HERE/browser_test.js" "$RUN"
