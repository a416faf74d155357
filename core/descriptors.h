// Descriptors of the pipes and files that jov hands to the programs it starts (the
// unpackers, the printer command).
#pragma once
#include <fcntl.h>
#include <unistd.h>

// Moves a descriptor to 3 or above (close-on-exec), so that setting up a child's standard
// descriptors cannot overwrite it; -1 stays -1, and so does one that cannot be moved.
inline int lift_descriptor(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Closes fd when it is open and marks it closed.
inline void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}
