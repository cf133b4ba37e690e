// The list of kernels, the choice among them, and the known keys of marked lines.
#include "toolkit/kernel/kernel.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/kernel/kernel_list.h"

namespace toolkit {
namespace {

// Every kernel, the narrowest first: the default is the last one this processor runs.
constexpr std::string_view kKernels[] = {"none", "portable", "sse2", "neon", "avx2", "avx512"};

// The kernel of that name when this build has it and this processor runs it, else null.
const Kernel* Runnable(std::string_view name) {
  if (name == "none") return &kNoBulkKernel;
  if (name == "portable") return &kPortableKernel;
  return VectorKernel(name);
}

// The kernel in use: the one CALLSTAT_KERNEL names, else the widest this processor runs.
const Kernel*& Chosen() {
  static const Kernel* chosen = [] {
    if (const char* wanted = std::getenv("CALLSTAT_KERNEL")) {
      if (const Kernel* kernel = Runnable(wanted)) return kernel;
    }
    for (auto name = std::rbegin(kKernels);; ++name) {
      if (const Kernel* kernel = Runnable(*name)) return kernel;
    }
  }();
  return chosen;
}

std::size_t KeySlot(std::uint64_t key, std::size_t slots) {
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> 32) & (slots - 1);
}

}  // namespace

const Kernel& KernelInUse() {
  return *Chosen();
}

bool UseKernel(std::string_view name) {
  const Kernel* kernel = Runnable(name);
  if (kernel != nullptr) Chosen() = kernel;
  return kernel != nullptr;
}

std::vector<std::string> KernelsHere() {
  std::vector<std::string> here;
  for (const std::string_view name : kKernels) {
    if (Runnable(name) != nullptr) here.emplace_back(name);
  }
  return here;
}

// Byte by byte, the first byte the highest: the same key on every machine.
std::uint64_t LineKey(const MarkedLines& marks, const char* head) {
  std::uint64_t key = 0;
  for (const std::uint8_t at : marks.KeyAt) key = key << 8 | static_cast<unsigned char>(head[at]);
  return key;
}

bool IsKnownKey(const MarkedLines& marks, std::uint64_t key) {
  if (marks.Known.empty() || key == 0) return false;
  for (std::size_t slot = KeySlot(key, marks.Known.size());;
       slot = (slot + 1) & (marks.Known.size() - 1)) {
    if (marks.Known[slot] == key) return true;
    if (marks.Known[slot] == 0) return false;
  }
}

void AddKnownKey(MarkedLines& marks, std::uint64_t key) {
  if (key == 0 || IsKnownKey(marks, key)) return;
  if (2 * (marks.KnownCount + 1) > marks.Known.size()) {
    // Room for twice as many keys as are known, so that a probe stays short.
    std::vector<std::uint64_t> old = std::move(marks.Known);
    marks.Known.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
    marks.KnownCount = 0;
    for (std::uint64_t k : old) {
      if (k != 0) AddKnownKey(marks, k);
    }
  }
  std::size_t slot = KeySlot(key, marks.Known.size());
  while (marks.Known[slot] != 0) slot = (slot + 1) & (marks.Known.size() - 1);
  marks.Known[slot] = key;
  ++marks.KnownCount;
}

}  // namespace toolkit
