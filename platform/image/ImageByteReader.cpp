/*
 * Bytes come either from a memory view, which read and peek consume by shrinking it, or from a
 * descriptor through a 64 KB buffer whose unread part lies between begin_ and end_. fill() slides
 * that part to the front and reads more behind it, counting down remaining_ from the limit. Once
 * atEnd_ or failed_ is set, no further read reaches the descriptor.
 */
#include "platform/image/ImageByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform::image {
namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
}

ImageByteReader ImageByteReader::fromMemory(std::string_view bytes) {
  ImageByteReader reader;
  reader.memory_ = bytes;
  // fd_ stays -1, so read and peek take the memory path; atEnd_ also keeps fill from ever reading.
  reader.atEnd_ = true;
  return reader;
}

ImageByteReader ImageByteReader::fromDescriptor(int fd, std::uint64_t limit) {
  ImageByteReader reader;
  reader.fd_ = fd;
  reader.remaining_ = limit;
  reader.buffer_.resize(kBufferBytes);
  return reader;
}

// Moves what is left to the front of the buffer and reads more behind it.
// One byte beyond the limit is asked for, so that a file grown past the
// limit since it was checked fails instead of being cut short quietly.
bool ImageByteReader::fill() {
  if (atEnd_ || failed_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::size_t room = buffer_.size() - end_;
  if (room == 0) return true;
  // Example: with remaining_ 0 and room 65536, want is 1, and any byte that arrives trips the
  // check below and fails the reader.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, remaining_ + 1));
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.data() + end_, want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  if (static_cast<std::uint64_t>(got) > remaining_) {
    failed_ = true;
    return false;
  }
  remaining_ -= static_cast<std::uint64_t>(got);
  end_ += static_cast<std::size_t>(got);
  return true;
}

std::size_t ImageByteReader::read(void* out, std::size_t size) {
  auto* to = static_cast<char*>(out);
  if (fd_ < 0) {
    const std::size_t n = std::min(size, memory_.size());
    if (n > 0) std::memcpy(to, memory_.data(), n);
    memory_.remove_prefix(n);
    return n;
  }
  std::size_t done = 0;
  while (done < size) {
    // A short result means end or failure; failed() tells them apart.
    if (begin_ == end_ && !fill()) break;
    const std::size_t n = std::min(size - done, end_ - begin_);
    std::memcpy(to + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
  }
  return done;
}

std::string_view ImageByteReader::peek(std::size_t size) {
  if (fd_ < 0) return memory_.substr(0, std::min(size, memory_.size()));
  // Clamped because the buffer never holds more unread bytes than its size; without this the loop
  // could not end.
  size = std::min(size, buffer_.size());
  while (end_ - begin_ < size && fill()) {
  }
  return std::string_view(buffer_.data() + begin_, std::min(size, end_ - begin_));
}

}  // namespace platform::image
