#include "platform/image/DecoderMemory.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
void* __wrap_malloc(std::size_t size);
void* __wrap_calloc(std::size_t count, std::size_t size);
void* __wrap_realloc(void* block, std::size_t size);
void __wrap_free(void* block);
}

namespace platform::image {
namespace {

// The decode counting on this thread, if any. Constant-initialised, so the
// wrappers may read it from the first allocation of the thread on.
// Initial-exec: reading it never allocates, even in a shared library.
__attribute__((tls_model("initial-exec"))) thread_local DecoderMemory* tCounting = nullptr;

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "Fatal error: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

DecoderMemory::DecoderMemory(std::uint64_t limit) : limit_(limit), blocks_(new Block[kMaxBlocks]) {
  if (tCounting != nullptr) fatal("DecoderMemory: one decode at a time per thread");
  tCounting = this;
  // A call from this file goes through the wrapper only when the program
  // was linked with it; without it nothing the libraries allocate is seen.
  // Through volatile pointers: the compiler may drop a plain pair.
  void* (*volatile allocate)(std::size_t) = std::malloc;
  void (*volatile deallocate)(void*) = std::free;
  void* probe = allocate(1);
  const bool wrapped = inUse_ == 1;
  deallocate(probe);
  if (!wrapped || inUse_ != 0) {
    tCounting = nullptr;
    fatal("DecoderMemory: the program is not linked with the image loader's malloc wrappers");
  }
  peak_ = 0;
}

DecoderMemory::~DecoderMemory() {
  if (tCounting != this) fatal("DecoderMemory: destroyed on another thread");
  tCounting = nullptr;
}

bool DecoderMemory::charge(std::uint64_t bytes) {
  if (bytes > limit_ - inUse_) {
    exhausted_ = true;
    return false;
  }
  inUse_ += bytes;
  if (inUse_ > peak_) peak_ = inUse_;
  return true;
}

void DecoderMemory::release(std::uint64_t bytes) { inUse_ -= bytes < inUse_ ? bytes : inUse_; }

bool DecoderMemory::admits(std::size_t size) {
  if (blockCount_ < kMaxBlocks && size <= limit_ - inUse_) return true;
  exhausted_ = true;
  return false;
}

bool DecoderMemory::admitBlock(void* block, std::size_t size) {
  if (blockCount_ == kMaxBlocks) return false;
  blocks_[blockCount_++] = {block, size};
  inUse_ += size;
  if (inUse_ > peak_) peak_ = inUse_;
  return true;
}

bool DecoderMemory::forgetBlock(void* block, std::size_t* size) {
  // Newest first: a library frees what it allocated last most often.
  for (std::size_t i = blockCount_; i-- > 0;) {
    if (blocks_[i].address != block) continue;
    *size = blocks_[i].size;
    blocks_[i] = blocks_[--blockCount_];
    inUse_ -= *size;
    return true;
  }
  return false;
}

}  // namespace platform::image

using platform::image::tCounting;

// A refused block marks the decode exhausted, so that a library that
// answers an allocation failure with something other than an error (a
// smaller table, a slower path) still fails the decode.
extern "C" void* __wrap_malloc(std::size_t size) {
  platform::image::DecoderMemory* counting = tCounting;
  if (counting == nullptr) return __real_malloc(size);
  if (!counting->admits(size)) return nullptr;
  void* block = __real_malloc(size);
  if (block != nullptr) counting->admitBlock(block, size);
  return block;
}

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
  platform::image::DecoderMemory* counting = tCounting;
  if (counting == nullptr) return __real_calloc(count, size);
  if (size != 0 && count > ~std::size_t{0} / size) return nullptr;
  if (!counting->admits(count * size)) return nullptr;
  void* block = __real_calloc(count, size);
  if (block != nullptr) counting->admitBlock(block, count * size);
  return block;
}

extern "C" void* __wrap_realloc(void* block, std::size_t size) {
  platform::image::DecoderMemory* counting = tCounting;
  if (counting == nullptr) return __real_realloc(block, size);
  if (block == nullptr) return __wrap_malloc(size);
  std::size_t old = 0;
  const bool counted = counting->forgetBlock(block, &old);
  if (size == 0) return __real_realloc(block, 0);
  if (!counting->admits(size)) {
    // The block stays as it was, and counted as before.
    if (counted) counting->admitBlock(block, old);
    return nullptr;
  }
  void* moved = __real_realloc(block, size);
  if (moved == nullptr) {
    if (counted) counting->admitBlock(block, old);
    return nullptr;
  }
  counting->admitBlock(moved, size);
  return moved;
}

extern "C" void __wrap_free(void* block) {
  platform::image::DecoderMemory* counting = tCounting;
  if (counting != nullptr && block != nullptr) {
    std::size_t size = 0;
    counting->forgetBlock(block, &size);
  }
  __real_free(block);
}
