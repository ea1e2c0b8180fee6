#include "platform/crash/ThreadName.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

struct Name {
  bool set = false;
  char text[64] = {};
};

// Initial-exec: the variable sits in the static TLS block, so reading it in a
// signal handler never takes the dynamic loader's allocating slow path.
__attribute__((tls_model("initial-exec"))) thread_local Name threadName;

}  // namespace

void setCurrentThreadName(std::string_view name) {
  const std::size_t length = name.size() < sizeof threadName.text - 1 ? name.size() : sizeof threadName.text - 1;
  std::memcpy(threadName.text, name.data(), length);
  threadName.text[length] = '\0';
  threadName.set = true;
  // The kernel's name is 15 bytes at most; it only helps debuggers.
  ::pthread_setname_np(::pthread_self(), std::string(name.substr(0, 15)).c_str());
}

const char* currentThreadName() { return threadName.set ? threadName.text : nullptr; }

}  // namespace platform
