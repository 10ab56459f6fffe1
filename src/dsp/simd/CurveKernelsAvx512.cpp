// Compiled with this instruction set switched on (see CMakeLists.txt).
#define OVIK_SIMD_SUFFIX Avx512
#include "dsp/simd/CurveKernelsSimd.h"

namespace tesk::dsp
{
void evaluateCurvesAvx512 (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    simd::evaluateCurves<xsimd::avx512bw> (base, order, v, out, n);
}

void stepHarmonicsAvx512 (HarmonicLanes& lanes, const double* x, double evenAmount, double oddAmount, std::uint8_t active,
                          double* out) noexcept
{
    simd::stepHarmonics<xsimd::avx512bw> (lanes, x, evenAmount, oddAmount, active, out);
}
} // namespace tesk::dsp
