// Preloaded into a companion under test (LD_PRELOAD): when the process exits, its memory
// map goes to the file named by BURROWLY_MAPS_OUT. What a process had mapped at its end is
// everything it ever loaded, since nothing the companion loads is unloaded again.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void copyAll(int from, int to) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (written <= 0)
                return;
            done += written;
        }
    }
}

__attribute__((destructor)) void writeMapsAtExit() {
    const char *out = std::getenv("BURROWLY_MAPS_OUT");
    if (!out || !*out)
        return;
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    const int file = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (maps >= 0 && file >= 0)
        copyAll(maps, file);
    if (maps >= 0)
        ::close(maps);
    if (file >= 0)
        ::close(file);
}

} // namespace
