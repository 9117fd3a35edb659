// SPDX-License-Identifier: MIT
// Texts of the DOS program kept packed: PACKED_TEXT("...") is the literal with
// the pairs of text_pairs.h put in at compile time, each pair one byte no
// text holds (0x80 or more, or a control character but the zero and the line
// feed), and the formatter (format.cpp) puts the pairs back out as it
// writes. Only a format string may be packed: nothing else expands it. A
// conversion ('%' through its letter) and a zero are left as written, so the
// formatter reads the conversions of a packed text as of the plain one.
// hosted/packed_text.h keeps the literal as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/text_pairs.h"

namespace packed_text {

template <size_t N>
struct Literal {
    char text[N];
    consteval Literal(const char (&literal)[N]) {
        for (size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
};

// Not constexpr: a call at compile time stops the compile.
void a_packed_text_holds_no_byte_of_a_pair(void);

// Whether a symbol of a packed text stands for a pair: code c is row c ^ 0x80
// of TEXT_PAIRS (0x00 and 0x0A, a text's own, have empty rows).
constexpr bool is_pair(uint8_t symbol) {
    return symbol != 0 && symbol != '\n' && (symbol ^ 0x80) < TEXT_PAIR_COUNT;
}

constexpr bool in_conversion(char c) {
    return c == '-' || c == '.' || c == '*' || c == 'l' || c == 'h' || (c >= '0' && c <= '9');
}

// The literal with the pairs put in; its length is the packed text's, its
// zero not counted.
template <size_t N>
struct Packing {
    uint8_t symbols[N];
    bool kept[N]; // part of a conversion, or a zero: never in a pair
    size_t length;

    consteval explicit Packing(const Literal<N> &literal) : symbols{}, kept{}, length(N - 1) {
        for (size_t i = 0; i < length; ++i) {
            if (is_pair(static_cast<uint8_t>(literal.text[i])))
                a_packed_text_holds_no_byte_of_a_pair();
            symbols[i] = static_cast<uint8_t>(literal.text[i]);
        }
        for (size_t i = 0; i < length; ++i) {
            if (symbols[i] == 0) kept[i] = true;
            if (symbols[i] != '%') continue;
            kept[i++] = true;
            while (i < length && in_conversion(static_cast<char>(symbols[i])))
                kept[i++] = true;
            if (i < length) kept[i] = true;
        }
        for (uint8_t row = 0; row < TEXT_PAIR_COUNT; ++row) {
            uint8_t code = static_cast<uint8_t>(row ^ 0x80);
            if (is_pair(code)) put_in(TEXT_PAIRS[row][0], TEXT_PAIRS[row][1], code);
        }
    }

    consteval void put_in(uint8_t first, uint8_t second, uint8_t code) {
        size_t to = 0;
        for (size_t from = 0; from < length; ++to) {
            if (from + 1 < length && !kept[from] && !kept[from + 1] && symbols[from] == first &&
                symbols[from + 1] == second) {
                symbols[to] = code;
                kept[to] = false;
                from += 2;
            } else {
                symbols[to] = symbols[from];
                kept[to] = kept[from];
                ++from;
            }
        }
        length = to;
    }
};

template <size_t M>
struct Packed {
    char text[M];
};

template <Literal L>
consteval auto pack() {
    constexpr Packing packing(L);
    Packed<packing.length + 1> packed{};
    for (size_t i = 0; i < packing.length; ++i)
        packed.text[i] = static_cast<char>(packing.symbols[i]);
    return packed;
}

template <Literal L>
inline constexpr auto packed = pack<L>();

} // namespace packed_text

#define PACKED_TEXT(literal) (::packed_text::packed<::packed_text::Literal{literal}>.text)
// The arguments of a call whose first is its format string, that one packed.
#define PACKED_TEXT_FORMAT(format, ...) PACKED_TEXT(format) __VA_OPT__(, ) __VA_ARGS__
