// Compiled with this instruction set switched on (see CMakeLists.txt).
#define OVIK_SIMD_SUFFIX Avx2
#include "dsp/simd/CurveKernelsSimd.h"

namespace tesk::dsp
{
// Four doubles to a batch, so n = 10 runs as two whole batches and one padded with two zeros; fma3
// lets the multiply-adds in fastExp fuse.
void evaluateCurvesAvx2 (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    simd::evaluateCurves<xsimd::fma3<xsimd::avx2>> (base, order, v, out, n);
}

void stepHarmonicsAvx2 (HarmonicLanes& lanes, const double* x, double evenAmount, double oddAmount, std::uint8_t active,
                        double* out) noexcept
{
    simd::stepHarmonics<xsimd::fma3<xsimd::avx2>> (lanes, x, evenAmount, oddAmount, active, out);
}
} // namespace tesk::dsp
