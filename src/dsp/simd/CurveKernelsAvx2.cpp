// Compiled with this instruction set switched on (see CMakeLists.txt).
#define OVIK_SIMD_SUFFIX Avx2
#include "dsp/simd/CurveKernelsSimd.h"

namespace tesk::dsp
{
void evaluateCurvesAvx2 (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    simd::evaluateCurves<xsimd::fma3<xsimd::avx2>> (base, order, v, out, n);
}

void evaluateElementsAvx2 (ElementFunction f, const double* v, double* out, int n) noexcept
{
    simd::evaluateElements<xsimd::fma3<xsimd::avx2>> (f, v, out, n);
}
} // namespace tesk::dsp
