// SPDX-License-Identifier: MIT
// The memory and string routines of the DOS runtime. The compiler calls
// memcpy, memset, memmove and memcmp on its own as well, so these are built
// without its built-in versions (which would call back into themselves).
// Near addresses only: DS = ES, and every block lies inside the data segment.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/runtime.h"

extern "C" {

void *memcpy(void *to, const void *from, size_t count) {
    void *d = to;
    // The instruction advances both pointers and counts ECX down to zero, so all three are
    // read-write operands and d is a copy that leaves to intact for the return. A count of 0 moves
    // nothing.
    asm volatile("rep movsb (%%esi), %%es:(%%edi)" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
    return to;
}

void *memset(void *to, int value, size_t count) {
    void *d = to;
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return to;
}

void *memmove(void *to, const void *from, size_t count) {
    // Copying upward through memcpy is right when the destination starts at or below the source,
    // or at or past the source's end. A count of 0 always ends up here, so the count - 1 below
    // cannot wrap.
    if (to <= from || static_cast<const char *>(from) + count <= static_cast<char *>(to))
        return memcpy(to, from, count);
    // Overlapping with the destination above: copy from the end down.
    char *d = static_cast<char *>(to) + count - 1;
    const char *s = static_cast<const char *>(from) + count - 1;
    // With to = from + 2 and count 5, an upward copy would overwrite from[2] before reading it, so
    // bytes 4 to 0 go in that order. The cld restores the upward direction the other string
    // instructions here depend on.
    asm volatile("std\n\trep movsb (%%esi), %%es:(%%edi)\n\tcld"
                 : "+D"(d), "+S"(s), "+c"(count)
                 :
                 : "memory");
    return to;
}

int memcmp(const void *a, const void *b, size_t count) {
    const unsigned char *p = static_cast<const unsigned char *>(a);
    const unsigned char *q = static_cast<const unsigned char *>(b);
    for (; count > 0; --count, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

void *memchr(const void *block, int value, size_t count) {
    // One string scan: a removal line looks through each record's name.
    if (count == 0) return nullptr;
    const unsigned char *p = static_cast<const unsigned char *>(block);
    bool found;
    // The scan stops one byte past a match, hence p - 1 below. The zero flag tells a match in the
    // last byte from running out of count; with a count of 0 it would keep a stale value, which is
    // why that case returns early.
    asm volatile("repne scasb %%es:(%%edi), %%al"
                 : "+D"(p), "+c"(count), "=@ccz"(found)
                 : "a"(value)
                 : "memory");
    return found ? const_cast<unsigned char *>(p - 1) : nullptr;
}

size_t strlen(const char *s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

size_t strnlen(const char *s, size_t limit) {
    size_t n = 0;
    while (n < limit && s[n])
        ++n;
    return n;
}

char *strcpy(char *to, const char *from) {
    char *d = to;
    while ((*d++ = *from++) != 0) {
    }
    return to;
}

// Fills exactly count bytes: a shorter source is padded with zeros, but one of count or more
// characters leaves to without a terminator.
char *strncpy(char *to, const char *from, size_t count) {
    size_t i = 0;
    for (; i < count && from[i]; ++i)
        to[i] = from[i];
    for (; i < count; ++i)
        to[i] = 0;
    return to;
}

char *strcat(char *to, const char *from) {
    strcpy(to + strlen(to), from);
    return to;
}

// The limit covers only the characters taken from from; the terminator comes on top, so to needs
// room for its own length plus count plus 1.
char *strncat(char *to, const char *from, size_t count) {
    char *d = to + strlen(to);
    for (; count > 0 && *from; --count)
        *d++ = *from++;
    *d = 0;
    return to;
}

int strcmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        // Compared as unsigned, so characters from 0x80 up sort after ASCII.
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int strncmp(const char *a, const char *b, size_t count) {
    for (; count > 0; --count, ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

char *strchr(const char *s, int c) {
    for (;; ++s) {
        // Tested before the end of the string, so a c of 0 finds the terminator. strspn and
        // strcspn therefore check s[n] first, or they would run past the end.
        if (*s == static_cast<char>(c)) return const_cast<char *>(s);
        if (*s == 0) return nullptr;
    }
}

char *strrchr(const char *s, int c) {
    const char *found = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c)) found = s;
        if (*s == 0) return const_cast<char *>(found);
    }
}

char *strstr(const char *haystack, const char *needle) {
    size_t n = strlen(needle);
    for (; *haystack; ++haystack)
        if (strncmp(haystack, needle, n) == 0) return const_cast<char *>(haystack);
    // Reached with an empty needle only when the haystack is empty too; otherwise the loop's first
    // comparison, of 0 characters, has already matched.
    return n == 0 ? const_cast<char *>(haystack) : nullptr;
}

size_t strspn(const char *s, const char *accept) {
    size_t n = 0;
    while (s[n] && strchr(accept, s[n]))
        ++n;
    return n;
}

size_t strcspn(const char *s, const char *reject) {
    size_t n = 0;
    while (s[n] && !strchr(reject, s[n]))
        ++n;
    return n;
}

char *strpbrk(const char *s, const char *accept) {
    s += strcspn(s, accept);
    return *s ? const_cast<char *>(s) : nullptr;
}

} // extern "C"

void rt_copy(void *to, const void *from, uint16_t count) {
    // A count of 11 gives 2 doublewords and 3 bytes; the second move continues where the first
    // left both pointers.
    uint32_t words = count >> 2, bytes = count & 3u;
    asm volatile("rep movsl (%%esi), %%es:(%%edi)\n\t"
                 "movl %3, %%ecx\n\t"
                 "rep movsb (%%esi), %%es:(%%edi)"
                 : "+D"(to), "+S"(from), "+c"(words)
                 : "r"(bytes)
                 : "memory");
}
