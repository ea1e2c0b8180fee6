#pragma once
// The payload of the last notification response, kept for the JavaScript
// layer as one JSON text in the standard user defaults, so it survives a
// restart. One store per process. Every read-modify-write of the stored
// text happens under the store's lock, which is never held while calling
// out. Safe from any thread.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/locking/Mutex.h"

namespace tessaly {

inline constexpr const char* kNotificationResponsePayloadKey =
    "com.quorra.iterabledelegate.lastNotificationResponsePayload";
inline constexpr const char* kPreparedSubtitlesKey = "cj.prepared-subtitles.v1";
// The longest stored payload text. A notification's user info is a few
// kilobytes; one so large that it would crowd the rest of the user defaults
// out of what is read back is refused like one the JSON writer refuses.
inline constexpr std::size_t kMaxStoredPayloadBytes = 1024 * 1024;

class NotificationResponsePayloadStore {
public:
  static NotificationResponsePayloadStore& shared();

  // Drops the prepared subtitles from the top of "contentData", adds a fresh
  // "receiptId" and stores the payload. A payload that is not a valid JSON
  // object, whose text is longer than kMaxStoredPayloadBytes or that the
  // user defaults refuse is dropped, and the one stored before stays.
  void savePayload(platform::Json payload) EXCLUDES(lock_);
  // True, and the payload removed, only when the stored payload equals
  // `payload` by value.
  bool acknowledgePayload(const platform::Json& payload) EXCLUDES(lock_);
  // The stored payload, or none when there is none or it does not read as a
  // JSON object.
  std::optional<platform::Json> storedPayload() EXCLUDES(lock_);
  void clearPayload() EXCLUDES(lock_);

private:
  NotificationResponsePayloadStore();
  std::optional<platform::Json> loadPayload() REQUIRES(lock_);

  platform::UserDefaults& defaults_;
  const std::string key_;
  platform::Mutex lock_;
};

}  // namespace tessaly
