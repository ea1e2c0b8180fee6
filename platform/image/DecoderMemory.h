#pragma once
// Internal to the image loader: the memory one decode really holds, counted
// as it is allocated and held to a limit.
//
// While a DecoderMemory lives, every block that the image libraries
// (libjpeg-turbo, libwebp and giflib, linked into the program, and libpng
// through the allocator this loader gives it) allocate on its thread is
// counted at the size asked for, and a block that would take the count above
// the limit is refused (the library then fails as on any allocation failure,
// and the decode gives no value). What the loader allocates itself (the
// file's bytes, rows, the reduction and the result) is charged to the same
// count before it is made. A block is uncounted when it is freed.
//
// The count sees the libraries' allocations because every program that
// links this folder wraps malloc, calloc, realloc and free at link time
// (see platform/CMakeLists.txt); a DecoderMemory verifies, when it starts,
// that the wrapping is in place, and stops the program with a message when
// it is not. Outside a DecoderMemory the wrappers only pass the calls on.
//
// One per thread at a time, made and destroyed on that thread; blocks that
// a decode leaves allocated when it ends are uncounted from then on.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::image {

class DecoderMemory {
public:
  explicit DecoderMemory(std::uint64_t limit);
  ~DecoderMemory();
  DecoderMemory(const DecoderMemory&) = delete;
  DecoderMemory& operator=(const DecoderMemory&) = delete;

  // The loader's own memory: false, and nothing counted, when `bytes` more
  // would pass the limit.
  bool charge(std::uint64_t bytes);
  void release(std::uint64_t bytes);

  std::uint64_t inUse() const { return inUse_; }
  // The most ever held at once.
  std::uint64_t peak() const { return peak_; }
  // An allocation or a charge was refused.
  bool exhausted() const { return exhausted_; }

  // Called by the wrappers only.
  // Whether a block of `size` fits (else the decode is exhausted).
  bool admits(std::size_t size);
  bool admitBlock(void* block, std::size_t size);
  // The size of a counted block (which it stops counting), or false.
  bool forgetBlock(void* block, std::size_t* size);

private:
  struct Block {
    void* address;
    std::size_t size;
  };
  // Far above the few dozen blocks a decode holds at once; more are refused
  // like memory beyond the limit. The table (16 KB) is the count's own and
  // not counted.
  static constexpr std::size_t kMaxBlocks = 1024;

  std::uint64_t limit_;
  std::uint64_t inUse_ = 0;
  std::uint64_t peak_ = 0;
  bool exhausted_ = false;
  std::unique_ptr<Block[]> blocks_;
  std::size_t blockCount_ = 0;
};

}  // namespace platform::image
