// SPDX-License-Identifier: MIT
// Preloaded into the program: a write that, on the Nth write to standard
// output (VANTREL_FAULT_AFTER, default 5: some frames in), makes a genuine
// fault of the kind VANTREL_FAULT names, inside the program's own call:
//   null   a store through a null pointer (SIGSEGV)
//   stack  a recursion without end (SIGSEGV on a stack that has run out)
//   heap   a block freed twice, which the C library's heap check aborts (SIGABRT)
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using write_fn = ssize_t (*)(int, const void*, size_t);

int writes_left() {
  const char* after = std::getenv("VANTREL_FAULT_AFTER");
  return after != nullptr ? std::atoi(after) : 5;
}

// noinline and a use of the frame after the call, so that the compiler can
// neither turn the recursion into a loop nor drop it. The condition it never
// meets keeps the compiler from refusing an endless recursion outright.
__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return frame[0];
  return recurse(depth + 1) + frame[0];
}

void fault() {
  const char* kind = std::getenv("VANTREL_FAULT");
  if (kind != nullptr && std::strcmp(kind, "stack") == 0) {
    recurse(0);
  } else if (kind != nullptr && std::strcmp(kind, "heap") == 0) {
    void* block = std::malloc(64);
    void* volatile again = block;
    std::free(block);
    std::free(again);
  } else {
    volatile int* volatile nowhere = nullptr;  // both volatile: the store must happen
    *nowhere = 1;
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static const write_fn real = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  static int left = writes_left();
  if (fd == STDOUT_FILENO && --left == 0) fault();
  return real(fd, bytes, count);
}
