/* Preloaded into a test process: a disk that stops answering. Once TARNIS_SLOW_DISK_AFTER
   bytes have been written with pwrite, the next write never comes back; before it blocks,
   it writes one byte to the file descriptor named by TARNIS_SLOW_DISK_SIGNAL_FD, so the
   process knows its writer is held. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

static long long g_written = 0;

static long long setting(const char* name, long long fallback) {
    const char* text = getenv(name);
    return text != NULL ? atoll(text) : fallback;
}

static ssize_t held_write(const char* real_name, int fd, const void* data, size_t size,
                          off_t offset) {
    if (__atomic_load_n(&g_written, __ATOMIC_SEQ_CST) >= setting("TARNIS_SLOW_DISK_AFTER", 0)) {
        const int signal = (int)setting("TARNIS_SLOW_DISK_SIGNAL_FD", -1);
        if (signal >= 0 && write(signal, "w", 1) < 0)
            abort();
        for (;;)
            pause();
    }
    pwrite_fn real = (pwrite_fn)dlsym(RTLD_NEXT, real_name);
    const ssize_t written = real(fd, data, size, offset);
    if (written > 0)
        __atomic_add_fetch(&g_written, written, __ATOMIC_SEQ_CST);
    return written;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return held_write("pwrite", fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return held_write("pwrite64", fd, data, size, offset);
}
