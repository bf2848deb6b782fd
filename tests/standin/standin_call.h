// Calls a function that must follow the callee-pops (stdcall) convention and
// tells whether it did. A cdecl function called as stdcall returns with its
// arguments still on the stack; the stack pointer after the call then
// differs from the one before the arguments were pushed. Called as a plain
// pointer instead, the mix-up would go unseen until the caller's frame broke.
//
// 64-bit Windows has one calling convention, in which the caller alone
// clears the stack: there is nothing to get wrong, and the call is a plain
// one through a pointer of the argument count's type.
#ifndef HULL_TESTS_STANDIN_CALL_H
#define HULL_TESTS_STANDIN_CALL_H

#include <stdint.h>

// The thread dump export as a real jvm.dll of this bitness names it, and
// the other bitness's name, which it must not export.
#if defined(__i386__)
#define STANDIN_DUMP_EXPORT "_JVM_DumpAllStacks@8"
#define STANDIN_FOREIGN_DUMP_EXPORT "JVM_DumpAllStacks"
#else
#define STANDIN_DUMP_EXPORT "JVM_DumpAllStacks"
#define STANDIN_FOREIGN_DUMP_EXPORT "_JVM_DumpAllStacks@8"
#endif

// One argument slot: a pointer or an integer widened to the machine word.
typedef uintptr_t StackWord;

#if defined(__i386__)
// Pushes args[n-1] … args[0], calls fn, and returns true when fn popped
// exactly the n arguments; *result gets what fn left in EAX.
inline bool stdcall_balanced(const void* fn, const StackWord* args, int n, StackWord* result) {
  uint32_t before, after;
  uint32_t eax = reinterpret_cast<uint32_t>(fn);
  int count = n;
  const StackWord* list = args;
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
#else
// Calls fn with the n (at most 3) arguments; always balanced.
inline bool stdcall_balanced(const void* fn, const StackWord* args, int n, StackWord* result) {
  typedef StackWord (*call0)();
  typedef StackWord (*call1)(StackWord);
  typedef StackWord (*call2)(StackWord, StackWord);
  typedef StackWord (*call3)(StackWord, StackWord, StackWord);
  void* target = const_cast<void*>(fn);
  if (n == 0) *result = reinterpret_cast<call0>(target)();
  else if (n == 1) *result = reinterpret_cast<call1>(target)(args[0]);
  else if (n == 2) *result = reinterpret_cast<call2>(target)(args[0], args[1]);
  else *result = reinterpret_cast<call3>(target)(args[0], args[1], args[2]);
  return n <= 3;
}
#endif

#endif
