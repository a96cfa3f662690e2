// Built with the program's flags, never run: hardening-check reads it. Lettrovia itself calls
// libc only where the compiler can prove the sizes or cannot know them, so its executable holds
// no fortified call even when fortification is on; this reads into a buffer of known size with
// a length known only at run time, which a fortified build must turn into __read_chk.
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    char buffer[32];
    const size_t wanted = argc > 1 ? std::strlen(argv[1]) : sizeof buffer;
    const ssize_t got = ::read(0, buffer, wanted);
    if (got > 0)
        std::fwrite(buffer, 1, size_t(got), stdout);
    return got < 0 ? 1 : 0;
}
