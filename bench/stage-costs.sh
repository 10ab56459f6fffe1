#!/usr/bin/env bash
# The cost of each stage of the oversampled chain, from a profile (perf) of
# one engine benchmark: share of the time and ns per oversampled sample and
# slot (a slot is one channel of one band: 2 single band, 6 multiband + M/S).
# usage: bench/stage-costs.sh BENCH_BINARY FILTER OVERSAMPLING_FACTOR SLOTS
set -euo pipefail
binary=$1 filter=$2 factor=$3 slots=$4
data=$(mktemp)
trap 'rm -f "$data"' EXIT

rtf=$(perf record -q -o "$data" "$binary" --benchmark_filter="$filter" --benchmark_min_time=3 2>/dev/null \
      | grep -o 'rtf=[0-9.]*' | head -1 | cut -d= -f2)
perf report -i "$data" --no-children --stdio --percent-limit 0 --sort symbol 2>/dev/null \
  | awk -v rtf="$rtf" -v factor="$factor" -v slots="$slots" '
    /^ +[0-9.]+%/ {
      share = $1; sub(/%/, "", share)
      symbol = $0; sub(/^ +[0-9.]+% +\[[^]]*\] +/, "", symbol)
      stage = "other"
      if (symbol ~ /TransientSustainSplitter|stepSplitter|evaluateMath|^pow|__ieee754_pow|log10/) stage = "splitter"
      else if (symbol ~ /AdaaWaveshapers|CircuitVoices|Adaa2Batch|shaperFront|shaperTail|requestShapes|shapes::request|evaluateCurve|taylorTerms|curveDerivatives|baseFunction|evalVoice|evalComponent|prepareVoice|lnCosh|simd::curve|tanh|expm1|log1p|asinh|atan|__sin|__cos|^exp|__ieee754_exp|__ieee754_log|^log/) stage = "shaper"
      else if (symbol ~ /ChebyshevSynthesizer|stepHarmonics|harmonics::step/) stage = "harmonics"
      else if (symbol ~ /DeharshConditioner|stepSvf/) stage = "filters"
      else if (symbol ~ /SaturationEngine|ShapingChain|InputStage|OutputStage|AutoTrim|MultibandDryLane|OversamplingSwitch|ScopeRings|TelemetryMeter|memmove|memcpy|memset/) stage = "engine"
      else if (symbol ~ /Oversampling|OversamplerBank/) stage = "oversamplers"
      total[stage] += share
    }
    END {
      ns = 1e9 / (rtf * 48000 * factor * slots)
      printf "real-time factor %.2f; %.1f ns per oversampled sample and slot in all\n", rtf, ns
      n = split("shaper splitter harmonics filters engine oversamplers other", order, " ")
      for (i = 1; i <= n; ++i)
        printf "%-13s %5.1f %%  %6.1f ns\n", order[i], total[order[i]], total[order[i]] * ns / 100
    }'
