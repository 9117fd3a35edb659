// SPDX-License-Identifier: MIT
// Formatted output of the DOS runtime: rt_printf, rt_eprintf, rt_print_text and snprintf
// with the conversions the program uses (%s %c %d %i %u %x %X %ld %lu %lx and
// %%, with the '-' and '0' flags, a field width and, for %s, a precision;
// '*' takes either from the arguments). A format string may be packed
// (packed_text.h): its pairs are put out as the symbols they stand for.
// Every format is read so, packed or not: one written as it is must hold
// no byte that codes a pair (0x80 and above, a control character but LF),
// which PACKED_TEXT's compile-time check asks of the packed ones.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdarg.h>

#include "platform/dos/dos_host.h"
#include "platform/dos/packed_text.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t STDOUT_HANDLE = 1;
constexpr uint16_t STDERR_HANDLE = 2;
constexpr uint16_t OUTPUT_ROOM = 128;

// Where formatted text goes: a DOS handle, gathered per call and written in
// as few DOS calls as it takes, or a caller's string of a given room.
struct OutputSink {
    uint16_t handle;
    char *string;       // null for a handle
    size_t string_room; // bytes of string, the terminating zero included
    uint16_t used;
    int total;
    char buffer[OUTPUT_ROOM];
};

// A sink that writes to handle, or into string (room bytes, its zero
// included) when string is not null.
void sink_start(OutputSink *sink, uint16_t handle, char *string, size_t room) {
    sink->handle = handle;
    sink->string = string;
    sink->string_room = room;
    sink->used = 0;
    sink->total = 0;
}

// A string sink's zero put after what it took: the total it was given.
int sink_end(OutputSink *sink) {
    if (sink->string && sink->string_room > 0) {
        size_t end = static_cast<size_t>(sink->total);
        sink->string[end < sink->string_room ? end : sink->string_room - 1] = 0;
    }
    return sink->total;
}

void sink_flush(OutputSink *sink) {
    if (!sink->string && sink->used) rt_write_stream(sink->handle, sink->buffer, sink->used);
    sink->used = 0;
}

void sink_put(OutputSink *sink, char c) {
    if (sink->string) {
        if (static_cast<size_t>(sink->total) + 1 < sink->string_room) sink->string[sink->total] = c;
    } else {
        if (sink->used == OUTPUT_ROOM) sink_flush(sink);
        sink->buffer[sink->used++] = c;
    }
    ++sink->total;
}

// A symbol of a packed text: a plain byte, or a pair of symbols.
void put_symbol(OutputSink *sink, uint8_t symbol) {
    if (!packed_text::is_pair(symbol)) {
        sink_put(sink, static_cast<char>(symbol));
        return;
    }
    const uint8_t *pair = TEXT_PAIRS[symbol ^ 0x80];
    put_symbol(sink, pair[0]);
    put_symbol(sink, pair[1]);
}

void sink_pad(OutputSink *sink, char c, int count) {
    for (; count > 0; --count)
        sink_put(sink, c);
}

struct FieldFormat {
    bool left;
    bool zero;
    int width;
    int precision; // -1: none
    bool is_short; // 'h': the value cut to 16 bits
};

void put_field(OutputSink *sink, const FieldFormat *field, const char *text, int length) {
    int pad = field->width > length ? field->width - length : 0;
    if (!field->left) sink_pad(sink, ' ', pad);
    for (int i = 0; i < length; ++i)
        sink_put(sink, text[i]);
    if (field->left) sink_pad(sink, ' ', pad);
}

void put_number(OutputSink *sink, const FieldFormat *field, uint32_t magnitude, bool negative,
                uint32_t base, bool upper) {
    char digits[12];
    int n = 0;
    const char *alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = alphabet[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    int length = n + (negative ? 1 : 0);
    int pad = field->width > length ? field->width - length : 0;
    if (!field->left && !field->zero) sink_pad(sink, ' ', pad);
    if (negative) sink_put(sink, '-');
    if (!field->left && field->zero) sink_pad(sink, '0', pad);
    while (n > 0)
        sink_put(sink, digits[--n]);
    if (field->left) sink_pad(sink, ' ', pad);
}

// Reads the flags, width, precision and length of a conversion from f, just
// past its '%', taking a '*' from the arguments; where the conversion's
// letter stands.
const char *read_field(const char *f, va_list *args, FieldFormat *field) {
    *field = FieldFormat{false, false, 0, -1, false};
    for (; *f == '-' || *f == '0'; ++f) {
        if (*f == '-')
            field->left = true;
        else
            field->zero = true;
    }
    if (*f == '*') { // the width from the arguments; a negative one means '-'
        field->width = va_arg(*args, int);
        if (field->width < 0) {
            field->left = true;
            field->width = -field->width;
        }
        ++f;
    }
    for (; *f >= '0' && *f <= '9'; ++f)
        field->width = field->width * 10 + (*f - '0');
    if (*f == '.') {
        field->precision = 0;
        if (f[1] == '*') {
            field->precision = va_arg(*args, int);
            if (field->precision < 0) field->precision = -1;
            ++f;
        }
        for (++f; *f >= '0' && *f <= '9'; ++f)
            field->precision = field->precision * 10 + (*f - '0');
    }
    // int and long are both 32 bits wide in this build, as are the
    // arguments they are passed as; 'l' and 'h' change nothing but 'h'
    // cuts the value to 16 bits.
    for (; *f == 'l' || *f == 'h'; ++f)
        if (*f == 'h') field->is_short = true;
    return f;
}

// Puts one conversion of the field with its argument: false for a letter
// this runtime does not know (no argument taken).
bool put_conversion(OutputSink *sink, char conversion, const FieldFormat *field, va_list *args) {
    switch (conversion) {
    case 'd':
    case 'i': {
        int32_t v = va_arg(*args, int32_t);
        if (field->is_short) v = static_cast<int16_t>(v);
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        put_number(sink, field, magnitude, v < 0, 10, false);
        return true;
    }
    case 'u':
    case 'x':
    case 'X': {
        uint32_t v = va_arg(*args, uint32_t);
        if (field->is_short) v = static_cast<uint16_t>(v);
        put_number(sink, field, v, false, conversion == 'u' ? 10 : 16, conversion == 'X');
        return true;
    }
    case 'c': {
        char c = static_cast<char>(va_arg(*args, int));
        put_field(sink, field, &c, 1);
        return true;
    }
    case 's': {
        const char *s = va_arg(*args, const char *);
        if (!s) s = "(null)";
        int length = 0;
        while (s[length] && (field->precision < 0 || length < field->precision))
            ++length;
        put_field(sink, field, s, length);
        return true;
    }
    case '%':
        sink_put(sink, '%');
        return true;
    default:
        return false;
    }
}

int format_to(OutputSink &sink, const char *format, va_list args) {
    va_list ap;
    va_copy(ap, args);
    for (const char *f = format; *f; ++f) {
        if (*f != '%') {
            put_symbol(&sink, static_cast<uint8_t>(*f));
            continue;
        }
        FieldFormat field;
        f = read_field(f + 1, &ap, &field);
        if (put_conversion(&sink, *f, &field, &ap)) continue;
        // An unknown conversion is shown as written rather than eating an
        // argument it cannot know the size of.
        sink_put(&sink, '%');
        if (!*f)
            --f;
        else
            sink_put(&sink, *f);
    }
    va_end(ap);
    sink_flush(&sink);
    return sink_end(&sink);
}

int format_to_handle(uint16_t handle, const char *format, va_list args) {
    OutputSink sink;
    sink_start(&sink, handle, nullptr, 0);
    return format_to(sink, format, args);
}

// The standard handles' answers, asked once: the program never redirects
// them, and a pack writes one line for each record it removes.
constexpr uint16_t STANDARD_HANDLES = 5;
uint16_t standard_information[STANDARD_HANDLES];
bool standard_asked[STANDARD_HANDLES];

// The device information word of a handle (IOCTL 4400h), or 0 for a file
// or a handle DOS refuses.
uint16_t device_information(uint16_t handle) {
    if (handle < STANDARD_HANDLES && standard_asked[handle]) return standard_information[handle];
    DosRegs r;
    dos_regs_init(&r, 0x4400);
    r.bx = handle;
    uint16_t information = dos_int21(&r) ? 0 : r.dx;
    if (handle < STANDARD_HANDLES) {
        standard_information[handle] = information;
        standard_asked[handle] = true;
    }
    return information;
}

constexpr uint16_t DEVICE_IS_CHARACTER = 0x80;
constexpr uint16_t DEVICE_IS_CONSOLE_OUTPUT = 0x02;

bool is_character_device(uint16_t handle) {
    return (device_information(handle) & DEVICE_IS_CHARACTER) != 0;
}

// The last byte written to standard output did not end a line; a stderr
// line on the same console ends it too.
bool stdout_mid_line;
uint16_t stdout_error; // DOS's code for the first failed write to stdout

// Both handles write to the console (DOS cannot redirect standard error, so
// that is the only place they can share).
bool streams_shared(void) {
    const uint16_t console = DEVICE_IS_CHARACTER | DEVICE_IS_CONSOLE_OUTPUT;
    return (device_information(STDOUT_HANDLE) & console) == console &&
           (device_information(STDERR_HANDLE) & console) == console;
}

// A write of zero bytes would cut a redirected file at its position.
void write_raw(uint16_t handle, const char *bytes, uint16_t length) {
    if (length == 0) return;
    DosRegs r;
    dos_regs_init(&r, 0x4000);
    r.bx = handle;
    r.cx = length;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes));
    bool failed = dos_int21(&r) != 0;
    if (handle != STDOUT_HANDLE || stdout_error != 0) return;
    // A short write is how DOS tells of a full disk.
    if (failed)
        stdout_error = r.ax ? r.ax : static_cast<uint16_t>(DOSERR_WRITE_FAULT);
    else if (r.ax < length)
        stdout_error = DOSERR_DISK_FULL;
}

} // namespace

void rt_write_stream(uint16_t handle, const char *text, uint16_t length) {
    if (handle == STDOUT_HANDLE && length > 0) stdout_mid_line = text[length - 1] != '\n';
    if (!is_character_device(handle)) {
        write_raw(handle, text, length);
        return;
    }
    uint16_t start = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        write_raw(handle, text + start, static_cast<uint16_t>(i - start));
        write_raw(handle, "\r\n", 2);
        start = static_cast<uint16_t>(i + 1);
    }
    if (start < length) write_raw(handle, text + start, static_cast<uint16_t>(length - start));
}

int(rt_printf)(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = format_to_handle(STDOUT_HANDLE, format, args);
    va_end(args);
    return n;
}

void rt_print_text(const char *text, uint16_t length) {
    rt_write_stream(STDOUT_HANDLE, text, length);
}

int(rt_eprintf)(const char *format, ...) {
    // A progress line still open on the console is ended first, so that the
    // stderr line stands on its own. The texts the program writes there
    // start with "kstpack:" and end with a line break.
    bool shared = stdout_mid_line && streams_shared();
    if (shared) rt_write_stream(STDERR_HANDLE, "\n", 1);
    va_list args;
    va_start(args, format);
    int n = format_to_handle(STDERR_HANDLE, format, args);
    va_end(args);
    if (shared) stdout_mid_line = false;
    return n;
}

uint16_t rt_stdout_error(void) {
    return stdout_error;
}

int rt_isatty(int handle) {
    return is_character_device(static_cast<uint16_t>(handle)) ? 1 : 0;
}

int vsnprintf(char *to, size_t room, const char *format, va_list args) {
    OutputSink sink;
    sink_start(&sink, 0, to, room);
    return format_to(sink, format, args);
}

const char *rt_plain_text(const char *text, char *room, size_t size) {
    OutputSink sink;
    sink_start(&sink, 0, room, size);
    for (; *text; ++text)
        put_symbol(&sink, static_cast<uint8_t>(*text));
    sink_end(&sink);
    return room;
}

int snprintf(char *to, size_t room, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(to, room, format, args);
    va_end(args);
    return n;
}
