// The arm64 kernel: NEON, which every arm64 processor runs.
#include "toolkit/kernel/kernel_list.h"

namespace toolkit {

std::span<const Kernel* const> VectorKernels() {
  static const Kernel* const kernels[] = {&kNeonKernel};
  return kernels;
}

}  // namespace toolkit
