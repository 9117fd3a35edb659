// SPDX-License-Identifier: MIT
// make_sample_tree DIR: writes a sample KESTRAN host into DIR/KST, DIR being
// the directory that KSTPACK_DRIVE_C maps drive C: onto.
#include <cstdio>
#include <exception>

#include "sample_tree.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_tree DIR\n");
        return 2;
    }
    try {
        write_sample_host(argv[1], sample_host());
    } catch (const std::exception &e) {
        fprintf(stderr, "make_sample_tree: %s\n", e.what());
        return 1;
    }
    return 0;
}
