// The floor under every reader: reads the named files with read() in 64 KiB blocks and does
// nothing else with the bytes. Prints the total, so that the work cannot be left out.
//
// usage: read_floor FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    static char block[64 * 1024];
    long long total = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        ssize_t got;
        while ((got = ::read(fd, block, sizeof block)) > 0) {
            total += got;
        }
        ::close(fd);
        if (got < 0) {
            std::perror(argv[i]);
            return 1;
        }
    }
    std::printf("%lld\n", total);
    return 0;
}
