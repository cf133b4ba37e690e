// AppendJsonString over arbitrary bytes, read back by an independent JSON parser: the text is
// always one valid JSON string, appended behind what stood before, and its value is the input
// with every byte above 127 in the UTF-8 form of its code page 437 character.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "callstat/json_data.h"
#include "support.h"
#include "toolkit/text/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out = "[";
  callstat::AppendJsonString(out, input);
  out += "]";
  const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != 1 || !parsed[0].is_string())
    fuzzing::Finding("not one JSON string: " + out);
  if (parsed[0].get<std::string>() != toolkit::Cp437ToUtf8(input))
    fuzzing::Finding("the string reads back as another text: " + out);
  return 0;
}
