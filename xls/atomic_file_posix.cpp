// POSIX: temporary file beside the target, fsync, rename, fsync of the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "xls/atomic_file.h"

namespace vexlor::xls {

namespace {

std::string why(const std::string& what, int err) {
    return what + ": " + (err == ENOSPC ? "the disk is full" : std::strerror(err));
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writable(const std::filesystem::path& p, const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(p.c_str(), W_OK) == 0;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string& error) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = path.string() + " is not a regular file";
        return false;
    }
    if (exists && st.st_nlink > 1) {
        // A new file renamed over this name would leave the other names with the old contents.
        error = path.string() + " has " + std::to_string(st.st_nlink) +
                " names (hard links): the others would not see the change, so it is not written";
        return false;
    }
    if (exists && !writable(path, st)) {
        error = path.string() + " is read-only";
        return false;
    }
    struct stat dst {};
    if (::stat(dir.c_str(), &dst) != 0 || !writable(dir, dst)) {
        error = "the folder " + dir.string() + " is read-only or missing";
        return false;
    }

    // Short, whatever the target's name: a name near the file system's limit must still save.
    std::string tmpl = (dir / ".vexlor-XXXXXX").string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = why("cannot create a temporary file in " + dir.string(), errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(name.data());
        error = why(what, err);
        return false;
    };
    if (!writeAll(fd, bytes)) return fail("cannot write " + path.string());
    if (::fchmod(fd, exists ? (st.st_mode & 07777) : 0644) != 0)
        return fail("cannot set the permissions of the new file");
    if (exists && (::fchown(fd, st.st_uid, st.st_gid) != 0)) {
        // Only a privileged user may give the file away; the owner stays the caller then.
    }
    if (::fsync(fd) != 0) return fail("cannot flush " + path.string());
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) return fail("cannot close the new file");
    if (::rename(name.data(), path.c_str()) != 0) return fail("cannot replace " + path.string());
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);  // the rename is durable once the folder is; failing here loses nothing
        ::close(dfd);
    }
    return true;
}

}  // namespace vexlor::xls
