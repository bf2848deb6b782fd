// Calls a function that must follow the callee-pops (stdcall) convention and
// tells whether it did. A cdecl function called as stdcall returns with its
// arguments still on the stack; the stack pointer after the call then
// differs from the one before the arguments were pushed. Called as a plain
// pointer instead, the mix-up would go unseen until the caller's frame broke.
#ifndef HULL_TESTS_STANDIN_CALL_H
#define HULL_TESTS_STANDIN_CALL_H

#include <stdint.h>

// Pushes args[n-1] … args[0], calls fn, and returns true when fn popped
// exactly the n arguments; *result gets what fn left in EAX.
inline bool stdcall_balanced(const void* fn, const uint32_t* args, int n, uint32_t* result) {
  uint32_t before, after;
  uint32_t eax = reinterpret_cast<uint32_t>(fn);
  int count = n;
  const uint32_t* list = args;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n"
      "1:\n\t"
      "pushl -4(%%edx,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jnz 1b\n"
      "2:\n\t"
      "call *%%eax\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      : "=&S"(before), "=&D"(after), "+a"(eax), "+c"(count), "+d"(list)
      :
      : "memory", "cc");
  *result = eax;
  return before == after;
}

#endif
