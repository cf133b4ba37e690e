// The list of the kernels a build has, the choice among them, and the known keys of marked lines.
#include "toolkit/kernel/kernel.h"

#include <array>
#include <cstdlib>

#include "toolkit/kernel/kernel_list.h"

namespace toolkit {
namespace {

// Every kernel this build has, the narrowest first: the default is the last one this processor
// runs.
const std::vector<const Kernel*>& Kernels() {
  static const std::vector<const Kernel*> kernels = [] {
    std::vector<const Kernel*> all = {&kNoBulkKernel, &kPortableKernel};
    for (const Kernel* kernel : VectorKernels()) all.push_back(kernel);
    return all;
  }();
  return kernels;
}

// The kernel of that name when this build has it and this processor runs it, else null.
const Kernel* Runnable(std::string_view name) {
  for (const Kernel* kernel : Kernels()) {
    if (kernel->Name == name) return kernel->Runs() ? kernel : nullptr;
  }
  return nullptr;
}

// The kernel in use: the one CALLSTAT_KERNEL names, else the widest this processor runs.
const Kernel*& Chosen() {
  static const Kernel* chosen = [] {
    if (const char* wanted = std::getenv("CALLSTAT_KERNEL")) {
      if (const Kernel* kernel = Runnable(wanted)) return kernel;
    }
    for (auto kernel = Kernels().rbegin();; ++kernel) {
      if ((*kernel)->Runs()) return *kernel;
    }
  }();
  return chosen;
}

// The digits of a key byte, 1 to 83, in the order of the bytes; 0 for a byte outside the alphabet.
constexpr std::uint64_t kKeyBase = 84;
constexpr std::array<std::uint8_t, 256> kKeyDigit = [] {
  std::array<std::uint8_t, 256> digits{};
  std::uint8_t next = 1;
  for (int c = 0; c < 256; ++c) {
    if ((c >= ' ' && c <= '>') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      digits[static_cast<std::size_t>(c)] = next++;
  }
  return digits;
}();
static_assert(kKeyDigit['z'] == kKeyBase - 1);
static_assert([] {
  std::uint64_t nine = 1;
  for (int i = 0; i < 9; ++i) nine *= kKeyBase;
  return ~std::uint64_t{0} / nine >= kKeyBase;
}());

// The slot of the key in the index, or the free slot where its probe ends.
std::size_t KnownSlot(const MarkedLines& marks, std::uint64_t key, std::uint64_t hash) {
  return FindSlot(marks.KnownIndex, hash,
                  [&marks, key](std::size_t number) { return marks.Known[number] == key; });
}

}  // namespace

bool RunsEverywhere() {
  return true;
}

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
  for (const Kernel* kernel : Kernels()) {
    if (kernel->Runs()) here.emplace_back(kernel->Name);
  }
  return here;
}

// Byte by byte, the first byte the highest digit of a number in base 84 (84 to the tenth power
// stays below 2 to the 64th): the same key on every machine, one for each ten key bytes.
std::uint64_t LineKey(const MarkedLines& marks, const char* head) {
  std::uint64_t key = 0;
  for (const std::uint8_t at : marks.KeyAt) {
    const std::uint8_t digit = kKeyDigit[static_cast<unsigned char>(head[at])];
    if (digit == 0) return 0;
    key = key * kKeyBase + digit;
  }
  return key;
}

bool IsKnownKey(const MarkedLines& marks, std::uint64_t key) {
  if (marks.Known.empty() || key == 0) return false;
  return marks.KnownIndex.Slots[KnownSlot(marks, key, HashWord(key))].Number != 0;
}

void AddKnownKey(MarkedLines& marks, std::uint64_t key) {
  if (key == 0 || IsKnownKey(marks, key)) return;
  const std::uint64_t hash = HashWord(key);
  Reserve(marks.KnownIndex, marks.Known.size() + 1);
  PutInSlot(marks.KnownIndex, KnownSlot(marks, key, hash), hash, marks.Known.size());
  marks.Known.push_back(key);
}

}  // namespace toolkit
