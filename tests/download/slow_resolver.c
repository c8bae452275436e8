/* Preloaded into a test process: a name lookup of any host under "lookup.test" hangs for
   8 seconds before it fails, like a resolver that does not answer. Other names are looked up
   as usual. Touches the file named by TARNIS_SLOW_RESOLVER_MARK when it is asked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*,
                              struct addrinfo**);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result) {
    const char* suffix = "lookup.test";
    const size_t length = node != NULL ? strlen(node) : 0;
    if (length >= strlen(suffix) && strcmp(node + length - strlen(suffix), suffix) == 0) {
        const char* mark = getenv("TARNIS_SLOW_RESOLVER_MARK");
        if (mark != NULL) {
            const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
        }
        sleep(8);
        return EAI_NONAME;
    }
    getaddrinfo_fn real = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    return real(node, service, hints, result);
}
