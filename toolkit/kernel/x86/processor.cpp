// The x86 kernels and which of them an x86 processor runs, 32- or 64-bit, asked of the processor
// itself at run time: an i386 processor may lack even SSE2, and the wider vectors are newer still.
#include "toolkit/kernel/kernel_list.h"
#include "toolkit/platform/platform.h"

namespace toolkit {

std::span<const Kernel* const> VectorKernels() {
  static const Kernel* const kernels[] = {&kSse2Kernel, &kAvx2Kernel, &kAvx512Kernel};
  return kernels;
}

bool RunsSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

// Wider registers need a stack aligned for them, which not every platform's compiler keeps.
bool RunsAvx2() {
  __builtin_cpu_init();
  return platform::WideVectorsSafe() && __builtin_cpu_supports("avx2");
}

bool RunsAvx512() {
  __builtin_cpu_init();
  return platform::WideVectorsSafe() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw");
}

}  // namespace toolkit
