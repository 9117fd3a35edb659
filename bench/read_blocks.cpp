// SPDX-License-Identifier: MIT
// Reads files through one buffer of a given size, as a buffered file does,
// and prints the read calls made and the microseconds they took: what a
// buffer size costs on these bytes, apart from everything else a run does.
//
//   read_blocks BLOCK_SIZE FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: read_blocks BLOCK_SIZE FILE...\n");
        return 2;
    }
    size_t block = strtoul(argv[1], nullptr, 10);
    if (block == 0) return 2;
    std::vector<char> buffer(block);
    long calls = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0) {
            perror(argv[i]);
            return 1;
        }
        ssize_t n;
        do {
            n = read(fd, buffer.data(), block);
            ++calls;
        } while (n > 0);
        close(fd);
        if (n < 0) {
            perror(argv[i]);
            return 1;
        }
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    printf("%ld %lld\n", calls,
           static_cast<long long>(
               std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
    return 0;
}
