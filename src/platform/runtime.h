// SPDX-License-Identifier: MIT
// The C runtime services of the program: start-up, exit handlers, heaps,
// environment and formatted output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packed_text.h" // this build's host: PACKED_TEXT_FORMAT
#include "platform/far_mem.h"

// The program's entry point, called by the platform's start-up with the
// program's own path in DOS form as argv[0]. Its result is the exit status.
int kstpack_main(int argc, char **argv);

// Registers a handler for rt_exit: 0, or -1 for a null handler or when the
// table of 32 is full.
int rt_atexit(void (*handler)(void));
// Runs the registered handlers, last registered first, and ends the process.
[[noreturn]] void rt_exit(int status);

// An environment variable, or null. PATH comes in DOS form (';' between
// elements, '\' in paths).
const char *rt_getenv(const char *name);

// Formatted output to standard output and to standard error. A stderr text
// that shares its terminal or file with standard output starts on a line of
// its own.
int rt_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int rt_eprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A literal format is kept as the host keeps its texts (packed_text.h).
#define rt_printf(...) rt_printf(PACKED_TEXT_FORMAT(__VA_ARGS__))
#define rt_eprintf(...) rt_eprintf(PACKED_TEXT_FORMAT(__VA_ARGS__))
// The error flag of standard output: 0 while every byte written there went
// out, else DOS's code for the first write that failed (39 for a short one,
// as on a full disk). Everything written before the call is sent first.
uint16_t rt_stdout_error(void);
// 1 when the handle is a character device (a terminal), else 0.
int rt_isatty(int handle);
// Before a long pass of reads: DOS writes out the sectors its own buffers
// hold unwritten (its disk reset), as it would later anyway; while any is
// unwritten it looks through all its buffers for every sector it reads.
// Nothing elsewhere.
void rt_settle_disk_buffers(void);
// memcpy for the copies of a long pass (records into and out of file
// buffers): on DOS in 4-byte moves, which a byte move takes four times as
// long for; the blocks must not overlap.
void rt_copy(void *to, const void *from, uint16_t count);
// Writes length bytes of text to standard output as they are: rt_printf
// without the formatting, for text the caller has composed.
void rt_print_text(const char *text, uint16_t length);
// A text of PACKED_TEXT (packed_text.h) that is no format, as it reads: written
// into room, cut to size - 1 characters, where the host packs its texts;
// else the text itself.
const char *rt_plain_text(const char *text, char *room, size_t size);

// The near heap (64 KiB by default). A request for zero bytes, or one the heap
// cannot satisfy, gets null.
void *near_alloc(uint16_t size);
void near_release(void *block);
// The largest block near_alloc could give now.
uint16_t near_free_size(void);

// The far heap (400 KiB by default), with the same rules.
FarPtr far_alloc(uint32_t size);
void far_release(FarPtr block);
