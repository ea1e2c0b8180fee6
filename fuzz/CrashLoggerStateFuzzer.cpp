// The crash logger's state file as the next start reads it: any bytes in the
// file load without a fault, and whatever state they give saves to a file
// that loads and saves back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "services/NativeCrashLogger/NativeCrashLoggerModule.h"

namespace {

// A fresh module, as at a start, over a state file holding `bytes`; the
// state file it then saves.
std::string loadedAndSaved(std::string_view bytes) {
  auto module = std::make_shared<tessaly::NativeCrashLoggerModule>();
  using platform::FileManager;
  if (!FileManager::createDirectories(module->stateFilePath().parent_path()) ||
      !FileManager::writeAtomically(module->stateFilePath(), bytes, platform::WriteDurability::Unsynced)) {
    std::abort();
  }
  module->loadState();
  if (!module->saveState()) std::abort();
  return FileManager::readFile(module->stateFilePath()).value_or("");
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
