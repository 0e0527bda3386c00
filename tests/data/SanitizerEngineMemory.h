#pragma once

// The database engine's memory, for test programs that compile statements of
// megabytes under AddressSanitizer.
//
// The sanitizer's realloc always moves a block to a new one. The engine grows
// its table of jump labels ten entries at a time, so a 100,000-condition
// filter copied gigabytes through fresh pages while it compiled: most of such
// a statement's time. Here a block grows by doubling, and the room past the
// size the engine asked for is poisoned: a read past the end of what it
// handed out is still reported. Without the sanitizer nothing changes.

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Present where the sanitizer's run-time is linked in.
extern "C" void __asan_poison_memory_region(void const volatile *addr, std::size_t size) __attribute__((weak));
extern "C" void __asan_unpoison_memory_region(void const volatile *addr, std::size_t size) __attribute__((weak));

namespace sanitizer_engine_memory {

// Each block starts with its room and the size last asked for; 16 bytes keep
// what follows aligned as malloc's own blocks are.
struct Header {
    std::size_t room;
    std::size_t size;
};
static_assert(sizeof(Header) == 16);

inline Header *headerOf(void *p)
{
    return reinterpret_cast<Header *>(static_cast<char *>(p) - sizeof(Header));
}

inline void *allocate(std::size_t room, std::size_t size)
{
    auto *h = static_cast<Header *>(std::malloc(sizeof(Header) + room));
    if (!h)
        return nullptr;
    h->room = room;
    h->size = size;
    __asan_poison_memory_region(reinterpret_cast<char *>(h + 1) + size, room - size);
    return h + 1;
}

inline void *engineMalloc(int n)
{
    return allocate(std::size_t(n), std::size_t(n));
}

inline void engineFree(void *p)
{
    if (p)
        std::free(headerOf(p));
}

inline void *engineRealloc(void *p, int n)
{
    Header *h = headerOf(p);
    const std::size_t size = std::size_t(n);
    if (size <= h->room) {
        __asan_unpoison_memory_region(p, size);
        __asan_poison_memory_region(static_cast<char *>(p) + size, h->room - size);
        h->size = size;
        return p;
    }
    void *moved = allocate(std::max(size, 2 * h->room), size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, h->size);
    engineFree(p);
    return moved;
}

// What the engine asked for, not the room: it may write up to what this says.
inline int engineSize(void *p)
{
    return p ? int(headerOf(p)->size) : 0;
}

inline int engineRoundup(int n)
{
    return (n + 7) & ~7;
}

inline int engineInit(void *)
{
    return SQLITE_OK;
}

inline void engineShutdown(void *) {}

}   // namespace sanitizer_engine_memory

// Gives the engine the memory above where the sanitizer is linked in. Called
// before the first connection, which is when the engine takes it; true if
// it did.
inline bool installSanitizerEngineMemory()
{
    using namespace sanitizer_engine_memory;
    if (!__asan_poison_memory_region)
        return false;
    static const sqlite3_mem_methods methods = {engineMalloc,  engineFree, engineRealloc,  engineSize,
                                                engineRoundup, engineInit, engineShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}
