// The vector kernels of any other processor: none is built for it, so the portable one is used.
#include "toolkit/kernel/kernel_list.h"

namespace toolkit {

std::span<const Kernel* const> VectorKernels() {
  return {};
}

}  // namespace toolkit
