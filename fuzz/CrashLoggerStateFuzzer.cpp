// The crash logger's state file as the next start reads it: any bytes in the
// file load without a fault, and whatever state they give saves to a file
// that loads and saves back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Sandbox.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace {

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh module, as at a start, over a state file holding `bytes`; the
// state file it then saves.
std::string loadedAndSaved(std::string_view bytes) {
  auto module = std::make_shared<tessaly::NativeCrashLoggerModule>();
  std::filesystem::create_directories(module->stateFilePath().parent_path());
  writeFile(module->stateFilePath(), bytes);
  module->loadState();
  if (!module->saveState()) std::abort();
  return readFile(module->stateFilePath());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Sandbox::setRoot(platform::Sandbox::makeTemporaryRoot());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string saved = loadedAndSaved(std::string_view(reinterpret_cast<const char*>(data), size));
  if (loadedAndSaved(saved) != saved) std::abort();
  return 0;
}
