/* Preloaded into a test process: the disk of a file system that cannot reserve space (FUSE
   file systems, for example) and fills up while a download is written. fallocate reports
   that it is not supported, and once TARNIS_FULL_DISK_AFTER bytes have been written with
   pwrite, every further write fails with ENOSPC; the write that crosses the limit is
   short, as a real one is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

static long long g_written = 0;

static long long budget(void) {
    const char* text = getenv("TARNIS_FULL_DISK_AFTER");
    return text != NULL ? atoll(text) : 0;
}

static ssize_t limited_write(const char* real_name, int fd, const void* data, size_t size,
                             off_t offset) {
    const long long left = budget() - __atomic_load_n(&g_written, __ATOMIC_SEQ_CST);
    if (left <= 0) {
        errno = ENOSPC;
        return -1;
    }
    if ((long long)size > left)
        size = (size_t)left;
    pwrite_fn real = (pwrite_fn)dlsym(RTLD_NEXT, real_name);
    const ssize_t written = real(fd, data, size, offset);
    if (written > 0)
        __atomic_add_fetch(&g_written, written, __ATOMIC_SEQ_CST);
    return written;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return limited_write("pwrite", fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return limited_write("pwrite64", fd, data, size, offset);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    (void)fd, (void)mode, (void)offset, (void)length;
    errno = EOPNOTSUPP;
    return -1;
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    return fallocate(fd, mode, offset, length);
}
