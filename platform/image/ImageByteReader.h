#pragma once
// Internal to the image loader: the bytes of one image, read front to back
// from memory or from an open descriptor, at most a given number of them.
// One decoder on one thread uses one reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::image {

class ImageByteReader {
public:
  static ImageByteReader fromMemory(std::string_view bytes);
  // Does not own the descriptor. Reading more than `limit` bytes fails.
  static ImageByteReader fromDescriptor(int fd, std::uint64_t limit);

  // Up to `size` bytes; fewer only at the end of the bytes or on failure.
  std::size_t read(void* out, std::size_t size);
  // The first bytes, without consuming them (for the signature).
  std::string_view peek(std::size_t size);
  // What the reader holds besides the bytes it was given.
  std::size_t bufferBytes() const { return buffer_.capacity(); }
  // An I/O error or more bytes than the limit.
  bool failed() const { return failed_; }

private:
  bool fill();

  std::string_view memory_;
  int fd_ = -1;
  std::uint64_t remaining_ = 0;  // still allowed from the descriptor
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

}  // namespace platform::image
