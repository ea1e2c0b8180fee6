#pragma once
// Writes compact JSON text into memory prepared in advance. Nothing here
// allocates, locks or touches errno-unsafe library state, so the crash
// handlers can use it inside a signal handler. Writing past the capacity
// stops writing and marks the text as overflowed.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaly {

class ReportWriter {
public:
  ReportWriter(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void raw(std::string_view text);
  void integer(std::int64_t value);
  void hex(std::uintptr_t value, int minDigits = 1);
  // A quoted JSON string of at most `maxCharacters` code points; invalid
  // UTF-8 becomes U+FFFD. Returns the code points written.
  std::size_t string(std::string_view text, std::size_t maxCharacters = SIZE_MAX);
  // The inside of a JSON string, without quotes (for strings built in parts).
  std::size_t stringContent(std::string_view text, std::size_t maxCharacters = SIZE_MAX);

  std::string_view text() const { return {buffer_, size_}; }
  bool overflowed() const { return overflowed_; }

private:
  void put(char c);

  char* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

}  // namespace tessaly
