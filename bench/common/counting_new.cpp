#include "common/counting_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> g_news{0};
thread_local long long t_news = 0;
}  // namespace

// Kept out of line: inlined, the compiler pairs malloc with operator delete and warns.
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    ++t_news;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Over-aligned types (the scene's nodes among them) come through the aligned forms.
__attribute__((noinline)) void* operator new(std::size_t size, std::align_val_t align) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    ++t_news;
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace shimmer::bench {

long long NewCount() { return g_news.load(std::memory_order_relaxed); }
long long ThreadNewCount() { return t_news; }

}  // namespace shimmer::bench
