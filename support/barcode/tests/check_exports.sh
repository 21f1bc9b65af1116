#!/bin/sh
# Fails unless the library's defined dynamic symbols are exactly its exports.
set -e
got=$(LC_ALL=C nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
want="BarCodeb BarCodef BarCodeh BarCodem BarCodemx BarInfo GhBarcodex "
[ "$got" = "$want" ] || { echo "exports: $got"; exit 1; }
