// The list of kernels, the choice among them, and the known keys of marked lines.
#include "toolkit/kernel/kernel.h"

#include <cstdlib>
#include <iterator>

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

// The slot of the key in the index, or the free slot where its probe ends.
std::size_t KnownSlot(const MarkedLines& marks, std::uint64_t key, std::uint64_t hash) {
  return FindSlot(marks.KnownIndex, hash,
                  [&marks, key](std::size_t number) { return marks.Known[number] == key; });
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
  if (marks.Known.empty()) return false;
  return marks.KnownIndex.Slots[KnownSlot(marks, key, HashWord(key))].Number != 0;
}

void AddKnownKey(MarkedLines& marks, std::uint64_t key) {
  if (IsKnownKey(marks, key)) return;
  const std::uint64_t hash = HashWord(key);
  Reserve(marks.KnownIndex, marks.Known.size() + 1);
  PutInSlot(marks.KnownIndex, KnownSlot(marks, key, hash), hash, marks.Known.size());
  marks.Known.push_back(key);
}

}  // namespace toolkit
