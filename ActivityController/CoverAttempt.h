#pragma once
// The judgement of a downloaded cover file (CoverSave) and the end of one
// foreground download (CoverAttempt), shared by the cover store and the
// background cover session.
#include <cstdint>
#include <optional>
#include <string>

namespace tessaly {

struct CoverSave {
  enum class Kind { saved, rejected };

  static CoverSave saved(std::optional<std::int64_t> bytes) { return {Kind::saved, bytes, {}, std::nullopt, {}}; }
  static CoverSave rejected(std::string reason, std::optional<std::int64_t> httpStatus, std::string message) {
    return {Kind::rejected, std::nullopt, std::move(reason), httpStatus, std::move(message)};
  }

  Kind kind;
  std::optional<std::int64_t> bytes;       // saved: the stored size, when it could be read
  std::string reason;                      // rejected
  std::optional<std::int64_t> httpStatus;  // rejected
  std::string message;                     // rejected
};

struct CoverAttempt {
  enum class Kind { finished, interrupted };

  static CoverAttempt finished(CoverSave save) { return {Kind::finished, std::move(save), {}, {}}; }
  static CoverAttempt interrupted(std::string reason, std::string message) {
    return {Kind::interrupted, CoverSave::rejected({}, std::nullopt, {}), std::move(reason), std::move(message)};
  }

  Kind kind;
  CoverSave save;       // finished
  std::string reason;   // interrupted
  std::string message;  // interrupted
};

}  // namespace tessaly
