#pragma once
// Coroutine support from <coroutine>, or from the experimental header where only that exists.
#if __has_include(<coroutine>) && (!defined(__clang__) || __clang_major__ >= 15 || defined(__cpp_impl_coroutine))
#include <coroutine>
namespace kx::co {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace kx::co
#elif __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
namespace kx::co {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace kx::co
#else
#error "No coroutine header"
#endif
