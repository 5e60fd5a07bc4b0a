// The platform's standard assertion, kept in release builds too: the
// inconsistencies it guards end the process whatever the build type.
#pragma once

extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) noexcept;

#define QV_STD_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : __assert_fail(#expr, __FILE__, __LINE__, __func__))
