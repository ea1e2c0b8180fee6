#pragma once
// Inside the file manager: makes a rename or link in `dir` durable.
#include <filesystem>

namespace platform {

void syncDirectory(const std::filesystem::path& dir);

}  // namespace platform
