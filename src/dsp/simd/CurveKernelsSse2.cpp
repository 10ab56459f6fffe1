// Compiled with this instruction set switched on (see CMakeLists.txt).
#define OVIK_SIMD_SUFFIX Sse2
#include "dsp/simd/CurveKernelsSimd.h"

namespace tesk::dsp
{
void evaluateCurvesSse2 (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    simd::evaluateCurves<xsimd::sse2> (base, order, v, out, n);
}

void stepHarmonicsSse2 (HarmonicLanes& lanes, const double* x, double evenAmount, double oddAmount, std::uint8_t active,
                        double* out) noexcept
{
    simd::stepHarmonics<xsimd::sse2> (lanes, x, evenAmount, oddAmount, active, out);
}
} // namespace tesk::dsp
