#!/usr/bin/env bash
# Fails when a unit compiled for one instruction set defines a function the
# linker may merge with another unit's copy (a weak symbol whose name does not
# carry the instruction set): that copy could run on a CPU without the set.
# usage: tools/check-simd-units.sh OBJECT...
set -euo pipefail
[ $# -gt 0 ] || { echo "no objects given" >&2; exit 2; }
status=0
for object in "$@"; do
  symbols=$(nm -C --defined-only "$object") || exit 2
  shared=$(echo "$symbols" | awk '$2 == "W" || $2 == "V"' \
    | grep -v -E 'xsimd::(sse2|avx512bw|fma3<xsimd::avx2>)|_(Sse2|Avx2|Avx512)\(|DW\.ref\.__gxx_personality_v0' || true)
  if [ -n "$shared" ]; then
    echo "$object shares symbols with other units:"
    echo "$shared"
    status=1
  fi
done
exit $status
