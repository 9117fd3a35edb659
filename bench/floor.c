/* SPDX-License-Identifier: MIT
 * The floors of bench/run as one process, like the program they are set
 * against: no shell, no cat, head, sync or mv to start.
 *
 *   floor BLOCK PACKED OUT [--durable] FILE... FIDO
 *
 * Reads every FILE, then FIDO, once to its end in BLOCK-byte reads; while
 * reading FIDO, writes its first PACKED bytes into OUT (made new), as the
 * pack writes its output while it reads the Fido file. That is the I/O
 * floor. With --durable, OUT is then forced to disk (fsync) and renamed over
 * FIDO, which frees the old file: the least a replacement that survives a
 * crash costs. Prints nothing; exit status 0, or 1 with a line on stderr.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char *what, const char *path) {
    fprintf(stderr, "floor: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

/* Reads path to its end; with out >= 0, also writes the first *left bytes
 * read into out, counting *left down. */
static int read_through(const char *path, char *block, size_t size, int out, long long *left) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return fail("open", path);
    for (;;) {
        ssize_t n = read(fd, block, size);
        if (n < 0) {
            close(fd);
            return fail("read", path);
        }
        if (n == 0) break;
        if (out >= 0 && *left > 0) {
            size_t part = (long long)n < *left ? (size_t)n : (size_t)*left;
            if (write(out, block, part) != (ssize_t)part) {
                close(fd);
                return fail("write", "the output");
            }
            *left -= (long long)part;
        }
    }
    close(fd);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: floor BLOCK PACKED OUT [--durable] FILE... FIDO\n");
        return 2;
    }
    size_t size = strtoul(argv[1], NULL, 10);
    long long left = strtoll(argv[2], NULL, 10);
    const char *out_path = argv[3];
    int first = 4, durable = 0;
    if (strcmp(argv[first], "--durable") == 0) {
        durable = 1;
        ++first;
    }
    if (size == 0 || left < 0 || first >= argc) return 2;
    const char *fido = argv[argc - 1];
    char *block = malloc(size);
    if (!block) return 1;
    for (int i = first; i < argc - 1; ++i)
        if (read_through(argv[i], block, size, -1, NULL)) return 1;
    int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return fail("create", out_path);
    if (read_through(fido, block, size, out, &left)) return 1;
    if (left != 0) {
        fprintf(stderr, "floor: %s is shorter than the packed size\n", fido);
        return 1;
    }
    if (durable && fsync(out) != 0) return fail("fsync", out_path);
    if (close(out) != 0) return fail("close", out_path);
    if (durable && rename(out_path, fido) != 0) return fail("rename", out_path);
    free(block);
    return 0;
}
