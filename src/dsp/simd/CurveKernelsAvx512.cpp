// Compiled with this instruction set switched on (see CMakeLists.txt).
#define OVIK_SIMD_SUFFIX Avx512
#include "dsp/simd/CurveKernelsSimd.h"

OVIK_DEFINE_KERNELS (xsimd::avx512bw)
