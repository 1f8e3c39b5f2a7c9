// Holds a mail spool file the way a delivery agent does while it writes:
//   hold_spool_lock dotlock <path>   creates "<path>.lock" (O_EXCL)
//   hold_spool_lock fcntl <path>     takes an fcntl write lock on the file
// Prints "locked" once it holds the lock and keeps it until its standard
// input closes; then it appends the line in its third argument (when
// given) to the file, as a delivery that waited would, and releases.

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::string path = argv[2];
    const std::string lockPath = path + ".lock";
    int fd = -1;
    if (mode == "dotlock") {
        const int lock = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (lock < 0)
            return 3;
        ::close(lock);
    } else if (mode == "fcntl") {
        fd = ::open(path.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_SETLKW, &whole) != 0)
            return 3;
    } else {
        return 2;
    }
    std::printf("locked\n");
    std::fflush(stdout);

    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) { }

    if (argc > 3) {
        const int out = fd >= 0 ? fd : ::open(path.c_str(), O_WRONLY | O_APPEND);
        ::lseek(out, 0, SEEK_END);
        const std::string line = std::string(argv[3]) + "\n";
        if (::write(out, line.data(), line.size()) != ssize_t(line.size()))
            return 4;
        if (out != fd)
            ::close(out);
    }
    if (fd >= 0)
        ::close(fd);
    if (mode == "dotlock")
        ::unlink(lockPath.c_str());
    return 0;
}
