/* SPDX-License-Identifier: MIT */
/* Lays out a small-model DOS program (one code segment, one data segment of
   at most 64 KiB holding the static data, the near heap and the stack) and
   writes its MZ header, so that objcopy -O binary gives the .EXE file as it
   stands.

   File: 32-byte header | code (paragraph-aligned) | initialised data.
   CS is the load segment, SS (= DS = ES) the paragraph after the code; both
   are relative to the load segment, so no relocation entries are needed.
   BSS, heap and stack are not in the file: the header's minimum allocation
   asks DOS for the rest of the data segment. The near heap takes the rest
   of 64 KiB, or the size a program's link gives it (--defsym
   __near_heap_size=N), so that what the static data give up goes to the
   load instead of the heap. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

HEADER_SIZE = 32;
STACK_SIZE = 0x2000;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                            /* "MZ" */
    SHORT(__file_size % 512)                 /* bytes in the last page, 0 = full */
    SHORT((__file_size + 511) / 512)         /* 512-byte pages */
    SHORT(0)                                 /* relocation entries */
    SHORT(HEADER_SIZE / 16)                  /* header paragraphs */
    SHORT(__min_extra_paragraphs)            /* minimum extra paragraphs */
    SHORT(0xFFFF)                            /* maximum extra paragraphs */
    SHORT(__code_paragraphs)                 /* SS, relative */
    SHORT(__stack_top)                       /* SP */
    SHORT(0)                                 /* checksum */
    SHORT(_start)                            /* IP */
    SHORT(0)                                 /* CS, relative */
    SHORT(0x1C)                              /* relocation table offset */
    SHORT(0)                                 /* overlay number */
    LONG(0)                                  /* pads the header to 32 bytes */
  }

  .text 0 : AT(HEADER_SIZE)
  {
    KEEP(*(.startup))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __code_paragraphs = __code_size / 16;

  .data 0 : AT(HEADER_SIZE + __code_size)
  {
    /* Nothing at offset 0: a near pointer to it would be a null pointer
       (a text there was printed as "(null)"). */
    LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_file_size = SIZEOF(.data);

  /* Static constructors would need the start-up to run them; the program has
     none, and this keeps it so. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported in the DOS build")

  .bss __data_file_size (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __bss_size = __bss_end - __bss_start;

  __near_heap_start = __bss_end;
  PROVIDE(__near_heap_size = 0x10000 - STACK_SIZE - __bss_end);
  __data_segment_size = __bss_end + ALIGN(__near_heap_size, 16) + STACK_SIZE;
  __data_paragraphs = __data_segment_size / 16;
  __near_heap_end = __data_segment_size - STACK_SIZE;
  __stack_top = __data_segment_size - 4;
  __file_size = HEADER_SIZE + __code_size + __data_file_size;
  __min_extra_paragraphs = __data_paragraphs - __data_file_size / 16;

  /* What DOS needs free to load the program: its PSP, the load image and
     the minimum allocation of the header (the rest of the data segment). */
  __load_size = 0x100 + __code_size + __data_file_size + __min_extra_paragraphs * 16;

  ASSERT(__code_size <= 0x10000, "the code does not fit its 64 KiB segment")
  ASSERT(__data_segment_size <= 0x10000,
         "the static data, the near heap and the stack do not fit a 64 KiB segment")
  /* A program's limits, where its link sets them with --defsym (KSTPACK.EXE:
     53,900 bytes, 110 KiB to load; src/platform/dos/CMakeLists.txt). */
  PROVIDE(__max_file_size = 0x7FFFFFFF);
  PROVIDE(__max_load_size = 0x7FFFFFFF);
  ASSERT(__file_size <= __max_file_size,
         "the program is larger than its file size limit (docs/dos-build.md, Memory)")
  ASSERT(__load_size <= __max_load_size,
         "the program needs more memory to load than its limit (docs/dos-build.md, Memory)")
  ASSERT(__near_heap_start + 0x1000 <= __near_heap_end,
         "the static data leave less than 4 KiB of near heap")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.debug*) }
}
