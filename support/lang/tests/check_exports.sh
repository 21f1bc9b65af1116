#!/bin/sh
# Fails unless the library's defined dynamic symbols are exactly its five exports.
set -e
got=$(LC_ALL=C nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
want="Adv_EncodeAscii85Group Adv_MD5Hash AmountInWords GetLangLongString LangStr "
[ "$got" = "$want" ] || { echo "exports: $got"; exit 1; }
