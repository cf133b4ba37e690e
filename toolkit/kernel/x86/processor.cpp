// Which kernels an x86 processor runs, 32- or 64-bit, asked of the processor itself at run time:
// an i386 processor may lack even SSE2, and the wider vectors are newer still.
#include "toolkit/kernel/kernel_list.h"
#include "toolkit/platform/platform.h"

namespace toolkit {

const Kernel* VectorKernel(std::string_view name) {
  __builtin_cpu_init();
  // Wider registers need a stack aligned for them, which not every platform's compiler keeps.
  const bool wide = platform::WideVectorsSafe();
  if (name == "sse2") return __builtin_cpu_supports("sse2") ? &kSse2Kernel : nullptr;
  if (name == "avx2") return wide && __builtin_cpu_supports("avx2") ? &kAvx2Kernel : nullptr;
  if (name == "avx512") {
    return wide && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               ? &kAvx512Kernel
               : nullptr;
  }
  return nullptr;
}

}  // namespace toolkit
