// Which kernels an arm64 processor runs: NEON is part of every one.
#include "toolkit/kernel/kernel_list.h"

namespace toolkit {

const Kernel* VectorKernel(std::string_view name) {
  return name == "neon" ? &kNeonKernel : nullptr;
}

}  // namespace toolkit
